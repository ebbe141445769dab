#pragma once

namespace sonavix {

// The exit codes of SonavixService. A Linux exit status has only 8 bits, so a code above 255
// leaves the process as its low byte; the job runner maps a status back to the code with
// serviceCodeFromStatus. Every status in the table is distinct, so the mapping is exact.
namespace ServiceExit {

inline constexpr int kSuccess = 0;
// analyze
inline constexpr int kAnalyzeLoadFailed = 1;
inline constexpr int kAnalyzeWriteFailed = 2;
inline constexpr int kAnalyzeOpenFailed = 3;
// fp
inline constexpr int kPrintTooShort = 10;
inline constexpr int kPrintLoadFailed = 1001;
inline constexpr int kPrintWriteFailed = 1002;
inline constexpr int kPrintOpenFailed = 1003;
// A wrong argument count or an unknown command (printed usage on standard error).
inline constexpr int kUsage = 64;
// Not a status of the program: the job runner's own code for a child it had to end.
inline constexpr int kTimedOut = 1010;

inline constexpr int kCodes[] = {kSuccess,           kAnalyzeLoadFailed, kAnalyzeWriteFailed,
                                 kAnalyzeOpenFailed, kPrintTooShort,     kPrintLoadFailed,
                                 kPrintWriteFailed,  kPrintOpenFailed,   kUsage,
                                 kTimedOut};

} // namespace ServiceExit

// The process exit status that carries code.
constexpr int serviceExitStatus(int code)
{
    return code & 0xFF;
}

// The code that an exit status carries: the table's code whose status it is, else the status
// itself.
constexpr int serviceCodeFromStatus(int status)
{
    for (int code : ServiceExit::kCodes)
        if (serviceExitStatus(code) == status)
            return code;
    return status;
}

} // namespace sonavix
