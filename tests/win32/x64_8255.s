# A 64-bit "8255.dll" with both functions, as a vendor's x64 build would be: a 32-bit
# program cannot load it and must say so in words. Assembled with the x86-64 binutils
# alone, since no 64-bit compiler is needed for a library that is never run.
    .text
    .globl Out8255
Out8255:
    xorl %eax, %eax
    ret
    .globl In8255
In8255:
    xorl %eax, %eax
    ret
    .globl DllMain
DllMain:
    movl $1, %eax
    ret
    .section .drectve
    .ascii " -export:Out8255 -export:In8255"
