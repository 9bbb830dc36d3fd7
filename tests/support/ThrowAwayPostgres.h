#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A PostgreSQL server of the test's own, from Debian's postgresql package: a new cluster in a new
// folder under /tmp, listening on a Unix socket in that folder and on no network address, trusting
// its one user "quorel". The server refuses to run as root, so as root (the tests' usual case) the
// cluster belongs to "nobody" and initdb and pg_ctl run as that user.
//
// The folder is under /tmp and not in the test's private folder, which "nobody" cannot enter. A
// watcher process stops the server and removes the folder when the test process ends in any way,
// a crash included.
//
//   ThrowAwayPostgres postgres;
//   ASSERT_TRUE(postgres.start()) << postgres.error();
//   OpenResultsStore(postgres.url());
class ThrowAwayPostgres {
public:
    // durable: the server syncs its commits to the disk as a real one does (for measurements);
    // otherwise it skips the syncs, which tests do not need.
    explicit ThrowAwayPostgres(bool durable = false) : durable_(durable) {}
    ThrowAwayPostgres(const ThrowAwayPostgres&) = delete;
    ThrowAwayPostgres& operator=(const ThrowAwayPostgres&) = delete;

    ~ThrowAwayPostgres() {
        if (running_) stop();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
        if (watcherPipe_ >= 0) ::close(watcherPipe_);
        if (watcher_ > 0) ::waitpid(watcher_, nullptr, 0);
    }

    // Makes the cluster on the first call, then starts the server; false with error() set.
    bool start() {
        if (running_) return true;
        if (folder_.empty() && !makeCluster()) return false;
        std::string options = "-c listen_addresses='' -k " + folder_ + " -p 5432 -c shared_buffers=16MB";
        if (!durable_) options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
        if (!run(bin("pg_ctl"), {"-D", folder_ + "/data", "-l", folder_ + "/server.log", "-w", "-t", "60", "-s", "-o",
                                 options, "start"}))
            return false;
        running_ = true;
        return true;
    }

    // Stops the server as an operator would (fast: open connections are ended).
    bool stop() {
        if (!running_) return true;
        running_ = false;
        return run(bin("pg_ctl"), {"-D", folder_ + "/data", "-m", "fast", "-w", "-t", "60", "-s", "stop"});
    }

    // libpq's URL of the cluster's database.
    std::string url() const { return "postgresql:///postgres?host=" + folder_ + "&port=5432&user=quorel"; }
    const std::string& error() const { return error_; }
    const std::string& folder() const { return folder_; }

private:
    static std::string binFolder() {
        namespace fs = std::filesystem;
        std::string best;
        int bestVersion = -1;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
            const std::string name = entry.path().filename().string();
            const int version = std::atoi(name.c_str());
            if (version > bestVersion && fs::exists(entry.path() / "bin" / "initdb") &&
                fs::exists(entry.path() / "bin" / "pg_ctl")) {
                bestVersion = version;
                best = (entry.path() / "bin").string();
            }
        }
        return best;
    }

    std::string bin(const std::string& name) const { return bins_ + "/" + name; }

    bool makeCluster() {
        bins_ = binFolder();
        if (bins_.empty()) {
            error_ = "PostgreSQL's server programs (initdb, pg_ctl in /usr/lib/postgresql/*/bin) are not installed: "
                     "`./run test` installs them (Debian package postgresql)";
            return false;
        }
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) {
                error_ = "the tests run as root and there is no user \"nobody\" to run the PostgreSQL server as";
                return false;
            }
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
        }
        std::string pattern = "/tmp/quorel-pg-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            error_ = "no folder for the PostgreSQL cluster in /tmp";
            return false;
        }
        folder_ = pattern;
        if (::geteuid() == 0 && ::chown(folder_.c_str(), uid_, gid_) != 0) {
            error_ = "the PostgreSQL cluster's folder cannot be given to \"nobody\"";
            return false;
        }
        startWatcher();
        return run(bin("initdb"), {"-D", folder_ + "/data", "-U", "quorel", "-A", "trust", "-E", "UTF8", "--locale=C",
                                   "-N"});
    }

    // A shell that waits for the end of this process (its pipe closes), then stops the server at once
    // and removes the folder. It has a session of its own, so that a timeout killing the test's
    // process group leaves it to do that.
    void startWatcher() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        const std::string script = "while read -r line; do :; done; pid=$(head -n 1 " + folder_ +
                                   "/data/postmaster.pid 2>/dev/null) && kill -QUIT \"$pid\" 2>/dev/null && sleep 1; "
                                   "rm -rf " + folder_;
        watcher_ = ::fork();
        if (watcher_ == 0) {
            ::setsid();
            ::dup2(fds[0], 0);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        watcherPipe_ = fds[1];
    }

    // Runs a program of the server as the cluster's owner; its output goes to the folder's tool.log,
    // which error() quotes when it fails.
    bool run(const std::string& program, const std::vector<std::string>& arguments) {
        const std::string log = folder_ + "/tool.log";
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::string envPath = "PATH=/usr/bin:/bin", envLocale = "LC_ALL=C", envTz = "TZ=UTC", envTmp = "TMPDIR=/tmp";
        char* envp[] = {envPath.data(), envLocale.data(), envTz.data(), envTmp.data(), nullptr};
        const pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
                ::_exit(126);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            if (out < 0 || in < 0 || ::chdir(folder_.c_str()) != 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(argv[0], argv.data(), envp);
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::ifstream file(log);
            std::stringstream text;
            text << file.rdbuf();
            std::ifstream server(folder_ + "/server.log");
            std::stringstream serverText;
            serverText << server.rdbuf();
            error_ = program + " failed (status " + std::to_string(status) + "): " + text.str() +
                     (serverText.str().empty() ? "" : "\nserver log:\n" + serverText.str());
            return false;
        }
        return true;
    }

    bool durable_;
    bool running_ = false;
    std::string bins_;
    std::string folder_;
    std::string error_;
    uid_t uid_ = ::geteuid();
    gid_t gid_ = ::getegid();
    pid_t watcher_ = -1;
    int watcherPipe_ = -1;
};
