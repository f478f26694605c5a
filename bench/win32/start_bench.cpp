// Measures start-up under wine: from CreateProcess to the program's window shown
// (visible, its first paint done), for the tester, the tester with --simulated and the
// minimal window, started in turn (interleaved) so that the machine's drift falls on all
// three alike.
//
//   start_bench TESTER.exe MINIMAL.exe [rounds]      (default 21)
//
// Prints min / median / max of each and the ratios of the medians.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// Milliseconds to the window titled title shown and painted; negative when it never was.
double startOnce(const std::wstring& command, const wchar_t* title) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = command;
    const double start = seconds();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    double shown = -1;
    while (seconds() - start < 30) {
        HWND window = FindWindowW(nullptr, title);
        if (window && IsWindowVisible(window)) {
            // Answered once its queue has handled what showing it posted, the first paint
            // among it.
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr);
            shown = (seconds() - start) * 1000;
            break;
        }
        Sleep(1);
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return shown;
}

struct Series {
    const char* name;
    std::wstring command;
    const wchar_t* title;
    std::vector<double> ms;
    double median() const { return ms[ms.size() / 2]; }
};

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: start_bench TESTER.exe MINIMAL.exe [rounds]\n", stderr);
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, _wtoi(argv[3])) : 21;
    const std::wstring tester = L"\"" + std::wstring(argv[1]) + L"\"";
    std::vector<Series> series{
        {"tester", tester, L"Korvix Card Tester (Alpha Version)", {}},
        {"tester --simulated", tester + L" --simulated", L"Korvix Card Tester (Alpha Version)", {}},
        {"minimal window", L"\"" + std::wstring(argv[2]) + L"\"", L"Minimal Window", {}}};
    for (Series& s : series) {
        startOnce(s.command, s.title); // warm: the first start of each loads its files
    }
    for (int round = 0; round < rounds; ++round) {
        for (Series& s : series) {
            const double ms = startOnce(s.command, s.title);
            if (ms < 0) {
                std::fprintf(stderr, "%s never showed its window\n", s.name);
                return 1;
            }
            s.ms.push_back(ms);
        }
    }
    for (Series& s : series) {
        std::sort(s.ms.begin(), s.ms.end());
        std::printf("%-20s min %7.1f  median %7.1f  max %7.1f ms\n", s.name, s.ms.front(),
                    s.median(), s.ms.back());
    }
    std::printf(
        "ratio of medians to the minimal window: tester %.2f, --simulated %.2f (%d rounds)\n",
        series[0].median() / series[2].median(), series[1].median() / series[2].median(), rounds);
    return 0;
}
