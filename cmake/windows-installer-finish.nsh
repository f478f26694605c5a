; The installer's last page: where the card's driver library goes.
!define MUI_FINISHPAGE_TEXT "To use a real card, copy your card vendor's 8255.dll (its 32-bit build) into$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nbeside korvix-card-tester.exe. The tester loads it from there or from the Windows system folder, never from anywhere else. Without it the tester runs on its built-in simulated card, and says so."
