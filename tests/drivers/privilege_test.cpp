// The program's hold on CAP_SYS_RAWIO, checked with the kernel's own answer. Each case
// runs in a child process so the test runner keeps its privileges; it needs a process
// that is permitted the capability (root, or the capability granted), and is skipped
// otherwise.
#include "platform/privilege.h"

#include "support/recording_driver.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Sets {
    bool effective;
    bool permitted;
};

Sets rawIo() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    syscall(SYS_capget, &header, data);
    const unsigned bit = 1u << CAP_SYS_RAWIO;
    return {(data[0].effective & bit) != 0, (data[0].permitted & bit) != 0};
}

// Runs body in a child; returns its exit status (0 when every check held).
template <typename Body> int inChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A driver that notes whether the capability was effective during each call.
class Observer final : public card::PortDriver {
public:
    std::int16_t Out8255(std::int16_t, std::int16_t) override {
        seen.push_back(rawIo().effective);
        return 0;
    }
    std::int16_t In8255(std::int16_t) override {
        seen.push_back(rawIo().effective);
        return 0;
    }
    std::vector<bool> seen;
};

TEST(Privilege, HeldOnlyForTheFirstDriverCall) {
    if (!rawIo().permitted) {
        GTEST_SKIP() << "this process is not permitted CAP_SYS_RAWIO";
    }
    const int status = inChild([] {
        platform::lowerPrivilegeAtStart();
        if (rawIo().effective || !rawIo().permitted) {
            return 1; // lowered, not lost
        }
        Observer observer;
        platform::FirstCallPrivilege driver(observer);
        driver.Out8255(0x303, 0x80);
        driver.In8255(0x300);
        if (observer.seen != std::vector<bool>{true, false}) {
            return 2;
        }
        if (rawIo().effective || rawIo().permitted) {
            return 3; // gone for good
        }
        platform::raiseRawIo();
        return rawIo().effective ? 4 : 0; // and cannot come back
    });
    EXPECT_EQ(status, 0);
}

} // namespace
