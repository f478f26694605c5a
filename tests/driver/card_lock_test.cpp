// The card's lock: one holder at a time, named to the next as plain words, and taken only
// on a file it is safe to take it on.
#include "driver/card_lock.h"
#include "driver/readable.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

// POSIX leaves it to the program to declare this. It hands the spawned flock the test's own
// environment, which includes the PATH that flock needs to find sleep.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class Folder {
public:
    // mkdtemp writes the unique name over the six X's in place, hence the modifiable string. It
    // creates the folder with mode 0700; 0755 lets other users pass through it, as the child
    // running as nobody has to.
    Folder() {
        std::string name = (fs::temp_directory_path() / "korvix-lock-XXXXXX").string();
        path_ = mkdtemp(name.data()) ? name : std::string{};
        chmod(path_.c_str(), 0755);
    }
    // The mode is set again first, in case a test has shut the folder. The error_code overload
    // reports a failed removal without throwing, which a destructor must not do.
    ~Folder() {
        chmod(path_.c_str(), 0755);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// lstat looks at the name itself and does not follow a symbolic link. The mask drops the file type
// and keeps the permissions: 0100600 becomes 0600. A path that cannot be read gives 0.
unsigned modeOf(const std::string& path) {
    struct stat file {};
    return lstat(path.c_str(), &file) == 0 ? file.st_mode & 07777 : 0;
}

struct ReadableCase {
    const char* name;
    // A std::string and not a C string, so that a row can hold a NUL in the middle.
    std::string raw;
    std::string shown;
};
void PrintTo(const ReadableCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadableName : public testing::TestWithParam<ReadableCase> {};

// Replacement goes byte by byte, so the three bytes of one UTF-8 character become three question
// marks. The dots come on top of the limit: a cut name is the limit plus three characters long.
TEST_P(ReadableName, KeepsOnlyPrintableAsciiAndIsCutShort) {
    EXPECT_EQ(driver::readableText(GetParam().raw, driver::kReadableNameLimit), GetParam().shown);
}

// The CSI literal is split because a hex escape takes in all the hex digits that follow, and \x9b2
// would be read as one number. The row with the NUL passes its length, 4, since the string would
// otherwise end at the NUL. The two rows at the limit pin the cut: exactly the limit stays whole,
// one more is cut.
INSTANTIATE_TEST_SUITE_P(
    Names, ReadableName,
    testing::Values(
        ReadableCase{"plain", "korvix-card-tester", "korvix-card-tester"},
        ReadableCase{"markup kept as characters", "<b>PASS</b> & co", "<b>PASS</b> & co"},
        ReadableCase{"terminal escapes", "\x1b[32mPASS\x1b[0m\r\n", "?[32mPASS?[0m??"},
        ReadableCase{"eight-bit CSI",
                     "a\x9b"
                     "2Jb",
                     "a?2Jb"},
        ReadableCase{"UTF-8 right-to-left override", "ab\xe2\x80\xaexe", "ab???xe"},
        ReadableCase{"delete and NUL", std::string("a\x7f\0b", 4), "a??b"},
        ReadableCase{"empty", "", ""},
        ReadableCase{"exactly at the limit", std::string(driver::kReadableNameLimit, 'x'),
                     std::string(driver::kReadableNameLimit, 'x')},
        ReadableCase{"one over the limit", std::string(driver::kReadableNameLimit + 1, 'x'),
                     std::string(driver::kReadableNameLimit, 'x') + "..."},
        ReadableCase{"a screenful", std::string(5000, '\n'),
                     std::string(driver::kReadableNameLimit, '?') + "..."}),
    testing_support::CaseName{});

// Two locks on one file in one process conflict as two processes' do: flock belongs to the
// open file, so the second is refused and told who holds it.
TEST(CardLock, OneHolderAtATimeNamedToTheNext) {
    Folder folder;
    const std::string path = folder / "card.lock";
    {
        driver::CardLock first(path);
        driver::CardLock second(path);
        // A Refusal is true when the lock was refused, so false here means it was taken.
        EXPECT_FALSE(first.acquire());
        EXPECT_FALSE(first.acquire()) << "taking it again keeps it";
        const card::Refusal refused = second.acquire();
        EXPECT_TRUE(refused);
        // Both locks live in this process, so the holder named is the test program itself, with
        // its own pid.
        EXPECT_NE(refused.reason().find("in use by binding_tests (process " +
                                        std::to_string(getpid()) + ")"),
                  std::string::npos)
            << refused.reason();
        EXPECT_FALSE(second.held());
    }
    // Made after the scope has destroyed both earlier locks; it succeeds only if destroying the
    // holder lets go of the file.
    driver::CardLock later(path);
    EXPECT_FALSE(later.acquire()) << "the lock went with its holder";
}

// Any user can hold the lock under a name of their choosing: here, terminal escapes that
// would paint a green PASS over the refusal, and a name long enough to push it off screen.
TEST(CardLock, AHoldersNameIsShownAsPlainWordsCutShort) {
    Folder folder;
    const std::string path = folder / "card.lock";
    // Begins with escapes that clear the line and turn the text green, then adds 300 more
    // characters to test the cut.
    const std::string hostile =
        "\x1b[2K\r\x1b[32mCard Check at 300 hex: PASS\x1b[0m" + std::string(300, 'x');
    // Held in strings of their own because argv wants pointers to modifiable characters, and the
    // strings must outlive the spawn.
    std::string flock = "/usr/bin/flock", sleep = "sleep", seconds = "60";
    std::string lockPath = path;
    std::string argv0 = hostile;
    // The first entry is only the name the process goes by; the program run is the path given to
    // posix_spawn. That is how flock gets to hold the lock under the hostile name.
    char* argv[] = {argv0.data(), lockPath.data(), sleep.data(), seconds.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child leader of a new group whose number is its own pid. flock starts
    // sleep as a further process that inherits the locked file, so both must be reachable by one
    // signal.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t holder = 0;
    if (access(flock.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "needs util-linux's flock";
    }
    ASSERT_EQ(posix_spawn(&holder, flock.c_str(), nullptr, &attributes, argv, environ), 0);
    posix_spawnattr_destroy(&attributes);

    card::Refusal refused;
    // Waits at most about 5 seconds, 500 tries of 10 ms. A try that gets in before flock lets go
    // again at the end of its round, and flock waits for the lock when it finds it taken.
    for (int i = 0; i < 500 && !refused; ++i) { // until flock has taken it
        driver::CardLock lock(path);
        refused = lock.acquire();
        if (!refused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Ends flock and sleep together; killing flock alone would leave sleep holding the lock for
    // the rest of its minute. It comes before the assertions so that a failure leaves no process
    // behind.
    killpg(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(refused) << "flock never took the lock";
    const std::string& text = refused.reason();
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned, they fail the second.
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "a control character reached the refusal: " << text;
    }
    // The escape and carriage return bytes have each become a question mark, and the name stops
    // after 40 characters, in the middle of the last escape sequence. The pid still follows the
    // cut.
    EXPECT_NE(text.find("in use by ?[2K??[32mCard Check at 300 hex: PASS?[0... (process " +
                        std::to_string(holder) + ")"),
              std::string::npos)
        << text;
    // Shorter than the 300 x's alone, so the cut applies to the whole message and not just to one
    // mention of the name.
    EXPECT_LT(text.size(), 200u) << text;
}

// Where KORVIX_CARD_LOCK (or the shared folder) names something other than a fresh file,
// the lock is taken only where that is safe, and nothing is changed on what was named.
struct FileCase {
    const char* name;
    // Makes what the lock's path names, in folder; returns the path to lock.
    std::function<std::string(const Folder&)> make;
    const char* refusal; // empty: the lock is taken
    unsigned modeAfter;  // the file's mode afterwards (permissions), 0 to leave unchecked
};
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class LockFile : public testing::TestWithParam<FileCase> {};

TEST_P(LockFile, IsTakenOnlyOnAFileItOwnsOrOnlyReads) {
    Folder folder;
    // Fixes the umask so the result does not depend on who runs the tests. Under 022 a file
    // created with 0666 would come out as 0644, so the row expecting 0666 passes only if the lock
    // sets the mode itself.
    const mode_t saved = umask(022);
    const std::string path = GetParam().make(folder);
    driver::CardLock lock(path);
    const card::Refusal refused = lock.acquire();
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test early.
    umask(saved);
    if (std::string(GetParam().refusal).empty()) {
        EXPECT_FALSE(refused) << refused.reason();
        EXPECT_TRUE(lock.held());
    } else {
        ASSERT_TRUE(refused);
        EXPECT_NE(refused.reason().find(GetParam().refusal), std::string::npos) << refused.reason();
        // Required of each refusal in the table, whatever its cause: the user must be told the
        // consequence as well as the reason.
        EXPECT_NE(refused.reason().find("the card is not used"), std::string::npos);
        EXPECT_FALSE(lock.held());
    }
    if (GetParam().modeAfter != 0) {
        EXPECT_EQ(modeOf(path), GetParam().modeAfter) << std::oct << modeOf(path);
    }
}

// The umask trims the mode given to open, so chmod sets it exactly afterwards. A mode of 0444 does
// not stop this first open for writing, because it governs only later ones.
std::string fileWithMode(const Folder& folder, const char* name, mode_t mode) {
    const std::string path = folder / name;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, mode);
    close(fd);
    chmod(path.c_str(), mode);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LockFile,
    testing::Values(
        FileCase{"a new file is made for every user, whatever the umask",
                 [](const Folder& f) { return f / "new.lock"; }, "", 0666},
        FileCase{"an existing file keeps its mode",
                 [](const Folder& f) { return fileWithMode(f, "mine.lock", 0600); }, "", 0600},
        FileCase{"a read-only file is locked, not opened up",
                 [](const Folder& f) { return fileWithMode(f, "ro.lock", 0444); }, "", 0444},
        FileCase{"a hard link is refused and its file left alone",
                 [](const Folder& f) {
                     // Both names lead to one file, so the mode of 0600 checked through link.lock
                     // is also that of the file named precious.
                     const std::string target = fileWithMode(f, "precious", 0600);
                     link(target.c_str(), (f / "link.lock").c_str());
                     return f / "link.lock";
                 },
                 "has more than one name (a hard link)", 0600},
        FileCase{"a symbolic link is refused",
                 [](const Folder& f) {
                     // The mode is left unchecked because modeOf would report the link's own
                     // permissions, not those of its target.
                     const std::string target = fileWithMode(f, "precious", 0600);
                     symlink(target.c_str(), (f / "sym.lock").c_str());
                     return f / "sym.lock";
                 },
                 "is a symbolic link", 0},
        FileCase{"a FIFO is refused, not waited on",
                 [](const Folder& f) {
                     // Opening a FIFO can wait until someone opens the other end, so a lock that
                     // did so would hang this row instead of failing it.
                     mkfifo((f / "fifo.lock").c_str(), 0600);
                     return f / "fifo.lock";
                 },
                 "is not a regular file", 0600},
        FileCase{"a folder is refused",
                 [](const Folder& f) {
                     mkdir((f / "dir.lock").c_str(), 0700);
                     return f / "dir.lock";
                 },
                 "is not a regular file", 0},
        FileCase{"a missing folder is no such file",
                 [](const Folder& f) { return f / "gone/card.lock"; },
                 "cannot be opened (No such file or directory)", 0},
        FileCase{"a relative path is refused", [](const Folder&) { return std::string("c.lock"); },
                 "must be named by an absolute path, not 'c.lock'", 0}),
    testing_support::CaseName{});

TEST(CardLock, ARelativeKorvixCardLockIsRefusedNotIgnored) {
    const char* before = std::getenv("KORVIX_CARD_LOCK");
    // Copied before setenv, which may invalidate the pointer getenv returned; from then on the
    // pointer serves only to tell unset from empty.
    const std::string saved = before ? before : "";
    ASSERT_EQ(setenv("KORVIX_CARD_LOCK", "card.lock", 1), 0);
    // The relative value comes back unchanged, so the refusal is left to acquire, which can then
    // quote what the user wrote.
    EXPECT_EQ(driver::CardLock::defaultPath(), "card.lock");
    driver::CardLock lock;
    const card::Refusal refused = lock.acquire();
    // The variable is restored before the assertions, so a failure cannot pass the relative path
    // on to later tests.
    if (before) {
        setenv("KORVIX_CARD_LOCK", saved.c_str(), 1);
    } else {
        unsetenv("KORVIX_CARD_LOCK");
    }
    ASSERT_TRUE(refused);
    EXPECT_NE(refused.reason().find("absolute path, not 'card.lock'"), std::string::npos)
        << refused.reason();
    EXPECT_FALSE(fs::exists("card.lock")) << "nothing was made in the current folder";
}

// A folder the user may not write to: the lock cannot be made there, and says so, rather
// than "No such file" from the read-only try that follows. Root writes anywhere, so as
// root the attempt is made by a child running as nobody.
TEST(CardLock, AnUnwritableFolderIsPermissionDenied) {
    Folder folder;
    const std::string locked = folder / "shut";
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    // Repeated because the umask may have trimmed the mode given to mkdir.
    chmod(locked.c_str(), 0555);
    // Carries the child's answer back, since an assertion that failed in the child would not be
    // recorded in the parent.
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(answer[0]);
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Status 2 tells the parent that the attempt was never made.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        driver::CardLock lock(locked + "/card.lock");
        const card::Refusal refused = lock.acquire();
        const std::string text = refused ? refused.reason() : "taken";
        (void)!write(answer[1], text.data(), text.size());
        // Leaves at once, without returning into GoogleTest, running Folder's destructor, which
        // would delete the folder under the parent, or flushing output buffers copied by fork.
        _exit(0);
    }
    // As long as the parent keeps its own copy of the write end open, the read loop below never
    // sees the end of the data.
    close(answer[1]);
    std::string text;
    char buffer[512];
    // Reads until the child has closed its end, as the text may arrive in pieces, and only then
    // waits for the child to exit.
    for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(n));
    }
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not run";
    // Had the child got the lock, the text would be "taken" and fail here too.
    EXPECT_NE(text.find("cannot be opened (Permission denied)"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(locked + "/card.lock"));
}

} // namespace
