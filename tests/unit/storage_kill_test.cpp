// Kill at any moment of a save: a driver process over the real SaveHandler is killed at random
// points of its saves; the next start must find the livery complete, old or new, never older
// than the last save the driver was told had finished.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // the child's stdout
};

Child spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Everything the child printed that is there now (up to `waitMs` for the first bytes).
std::string drain(int fd, int waitMs) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, out.empty() ? waitMs : 0) > 0) {
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Reads the child's output until it holds `text` (or `waitMs` pass); returns all of it.
std::string readUntil(int fd, const std::string& text, int waitMs) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

int lastDone(const std::string& out, int fallback) {
    int last = fallback;
    for (std::size_t at = 0; (at = out.find("done ", at)) != std::string::npos; at += 5) last = std::stoi(out.substr(at + 5));
    return last;
}

}  // namespace

TEST(StorageKill, KilledDuringSavesTheLiveryIsAlwaysWholeAndNeverOlderThanTheLastFinishedSave) {
    char tmpl[] = "/tmp/dapple-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const std::string driver = DAPPLE_KILL_DRIVER;
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 40000);

    // Run r saves generations 1000 r + 1, 1000 r + 2, ... so a generation names its save.
    int done = 0, found = 0;
    constexpr int kRuns = 50;
    for (int run = 0; run < kRuns; ++run) {
        const int first = 1000 * run + 1;
        Child c = spawn({driver, "save", dir.string(), std::to_string(first)});
        ASSERT_GT(c.pid, 0);
        // The clock starts once the store is open; the first run lets one save finish, so every
        // later kill has an old livery to keep.
        std::string said = readUntil(c.out, run == 0 ? "done" : "ready", 20000);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ::kill(c.pid, SIGKILL);
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        done = lastDone(said + drain(c.out, 0), done);
        ::close(c.out);

        Child k = spawn({driver, "check", dir.string()});
        const std::string out = drain(k.out, 20000);
        ::waitpid(k.pid, &status, 0);
        ::close(k.out);
        // Killed before any save ever finished: there is nothing to find yet.
        if (found == 0 && done == 0 && !fs::exists(dir / "Saves" / "Kill_local")) continue;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ": no whole livery";
        const int now = std::stoi(out);
        EXPECT_GE(now, done) << "run " << run << ": a finished save was lost";
        // The old livery, or one that this run wrote.
        EXPECT_TRUE(now == found || (now >= first && now < first + 1000)) << "run " << run << ": found " << now;
        found = now;
    }
    EXPECT_GT(found, 0) << "no save finished in " << kRuns << " runs";
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Killed at each step of a save over an older livery: up to the complete archive the next start
// keeps the old livery; once the archive is whole, it is the new one, with nothing left beside it.
TEST(StorageKill, FromTheCompleteArchiveOnTheNextStartKeepsTheNewLivery) {
    char tmpl[] = "/tmp/dapple-kill-step-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const std::string driver = DAPPLE_KILL_DRIVER;
    const auto runDriver = [&](const std::vector<std::string>& args, std::string* out) {
        Child c = spawn(args);
        const std::string said = drain(c.out, 20000);
        if (out) *out = said;
        int status = 0;
        ::waitpid(c.pid, &status, 0);
        ::close(c.out);
        return status;
    };
    const struct {
        const char* step;
        bool over;  // over a livery saved before
        int found;  // what the next start finds: the old livery (1), the new one (2) or none (0)
    } cases[] = {
        {"layersWritten", true, 1},      {"archiveFlushed", true, 1},  {"removingLayerFiles", true, 2},
        {"swappingFolders", true, 2},    {"cleaningUp", true, 2},      {"archiveFlushed", false, 0},
        {"removingLayerFiles", false, 2}, {"swappingFolders", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.over ? " over an old livery" : " of a new livery"));
        std::error_code ec;
        fs::remove_all(dir / "Saves", ec);
        // Generation 1 has two layers, generation 2 three: a mixed folder passes for neither.
        int status = 0;
        if (c.over) {
            status = runDriver({driver, "once", dir.string(), "1"}, nullptr);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        status = runDriver({driver, "once", dir.string(), "2", c.step}, nullptr);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save did not reach the step";
        std::string out;
        status = runDriver({driver, "check", dir.string()}, &out);
        if (c.found == 0) {
            EXPECT_FALSE(fs::exists(dir / "Saves" / "Kill_local"));
            EXPECT_FALSE(fs::exists(dir / "Saves" / ".work"));
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no whole livery";
        EXPECT_EQ(std::stoi(out), c.found);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
