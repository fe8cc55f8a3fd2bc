/*
 * Implements the shared test helpers: temporary folders, scoped environment variables and a scoped
 * home, file writers and readers, a fake mount table, deep folder chains, and a runner for the
 * built CLI. ScopedHome builds on TempDir and ScopedEnv: it makes home, config and data folders
 * inside one TempDir, points the environment at them, and the old values return when it goes.
 * Helpers that create files make their parent folders first. DeepTree walks its chain with openat
 * from an open folder descriptor, so no single path string has to hold the whole depth.
 */
#include "TestSupport.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "SealedMachine.hpp"
#include "Support.hpp"
#include "platform/Mounts.hpp"
#include "platform/Platform.hpp"

namespace testing_support {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the six X's inside the buffer
    // itself, which is why the pattern is read back afterwards.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrevane-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = fs::path(pattern);
}

TempDir::~TempDir() {
    // Errors are swallowed, so the destructor never throws, even when the folder is already gone.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name(std::move(name)) {
    // The old value is saved before anything changes; a variable that was unset leaves previous
    // empty, so the destructor unsets it again.
    if (const char* old = std::getenv(this->name.c_str())) previous = old;
    if (value)
        setenv(this->name.c_str(), value->c_str(), 1);
    else
        unsetenv(this->name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (previous)
        setenv(name.c_str(), previous->c_str(), 1);
    else
        unsetenv(name.c_str());
}

ScopedHome::ScopedHome(std::optional<std::string> language) {
    // canonical resolves any links in the temporary path before standardising, so home() matches
    // the paths the engine itself reports.
    homePath = fs::path(Paths::standardize(fs::canonical(dir.path()).string())) / "home";
    fs::create_directories(homePath);
    fs::create_directories(dir.path() / "config");
    fs::create_directories(dir.path() / "data");
    // Each ScopedEnv is owned by the vector; a nullopt value, such as a language of nullopt,
    // unsets the variable instead of setting it.
    auto set = [&](const char* name, const std::optional<std::string>& value) {
        environment.push_back(std::make_unique<ScopedEnv>(name, value));
    };
    set("OSTREVANE_HOME", homePath.string());
    set("XDG_CONFIG_HOME", (dir.path() / "config").string());
    set("XDG_DATA_HOME", (dir.path() / "data").string());
    set("OSTREVANE_LANG", language);
}

ScopedHome::~ScopedHome() = default;

fs::path writeFile(const fs::path& path, std::uintmax_t size, char fill) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::string chunk(64 * 1024, fill);
    // Written in 64 KiB chunks: 150000 bytes go out as 65536, 65536, then 18928; a size of 0
    // leaves an empty, truncated file.
    while (size > 0) {
        auto count = std::min<std::uintmax_t>(size, chunk.size());
        file.write(chunk.data(), static_cast<std::streamsize>(count));
        size -= count;
    }
    return path;
}

void settleBlocks(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // ASSERT returns from this void function on failure; syncfs flushes the whole file system
    // holding the file, not just that file.
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::syncfs(fd), 0) << path;
    ::close(fd);
}

fs::path allocate(const fs::path& path, int64_t bytes) {
    fs::create_directories(path.parent_path());
    int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (descriptor < 0) throw std::runtime_error("cannot create " + path.string());
    // posix_fallocate returns its error number instead of setting errno; the descriptor is closed
    // before the check, so a throw leaks nothing.
    int status = ::posix_fallocate(descriptor, 0, bytes);
    ::close(descriptor);
    if (status != 0) throw std::runtime_error("cannot allocate " + path.string());
    return path;
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The unnamed stream is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload, a folder that can't be listed yields no entries instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void setAge(const fs::path& path, double secondsAgo) {
    auto when = fs::file_time_type::clock::now() -
                std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(secondsAgo));
    fs::last_write_time(path, when);
}

CLIResult runCLI(const std::vector<std::string>& arguments, const std::optional<std::string>& input, double timeout) {
    if (!input) {
        auto output = Shell::run(OSTREVANE_CLI_PATH, arguments, timeout);
        return {output.status, output.stdoutText, output.stderrText};
    }
    // Feed standard input through a file, since Shell::run reads /dev/null.
    TempDir scratch;
    fs::path inputFile = scratch.path() / "stdin";
    writeText(inputFile, *input);
    // exec makes the shell become the tool, so the status is the tool's own; quoting keeps spaces
    // and quotes in arguments intact.
    std::string command = "exec " + Text::shellQuoted(OSTREVANE_CLI_PATH);
    for (const auto& argument : arguments) command += " " + Text::shellQuoted(argument);
    command += " < " + Text::shellQuoted(inputFile.string());
    auto output = Shell::run("/bin/sh", {"-c", command}, timeout);
    return {output.status, output.stdoutText, output.stderrText};
}

std::string messageOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const OstrevaneError& error) {
        // Exceptions of any other type pass through to the caller.
        return error.message;
    }
    return "(no error)";
}

ScopedMountTable::ScopedMountTable(const std::vector<fs::path>& mountPoints, const std::string& type,
                                   const std::string& source) {
    // Every folder is on one disk, so a folder given twice stands for a bind mount.
    std::string table = mountLine(1, sealedRoot(), 1);
    for (size_t i = 0; i < mountPoints.size(); ++i)
        table += mountLine(static_cast<int>(i) + 2, mountPoints[i], 2, type, source);
    // The table is captured by value, so the hook keeps its own copy once the constructor returns.
    hooks->readTable = [table] { return std::optional<std::string>(table); };
}

DeepTree::DeepTree(fs::path root, int levels, std::string name, size_t fileSize)
    : root(std::move(root)), levels(levels), name(std::move(name)) {
    fs::create_directories(this->root);
    int folder = ::open(this->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string content(fileSize, 'd');
    // Each level makes and opens the next folder relative to the last one, then writes f into it;
    // with levels 2 and name "a" that gives root/a/f and root/a/a/f. mkdirat errors are ignored,
    // so an existing folder is reused.
    for (int level = 0; level < levels && folder >= 0; ++level) {
        ::mkdirat(folder, this->name.c_str(), 0755);
        int next = ::openat(folder, this->name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
        int file = ::openat(folder, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_EQ(::write(file, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(file);
    }
    // The chain was opened all the way down only if the last descriptor is valid.
    EXPECT_GE(folder, 0);
    ::close(folder);
}

DeepTree::~DeepTree() { removeTree(root / name); }

void removeTree(const fs::path& path) {
    // The path is single-quoted for the shell; a zero from system means rm exited with 0.
    std::string command = "rm -rf '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

void DeepTree::growDeepestFile(const fs::path& other) const {
    int folder = ::open(other.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && folder >= 0; ++level) {
        int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    // There is no O_CREAT, so the deepest f must already exist under other.
    int file = ::openat(folder, "f", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(file, 0);
    EXPECT_EQ(::write(file, "+", 1), 1);
    ::close(file);
    ::close(folder);
}

int64_t duBytes(const fs::path& path) {
    std::string command = "du -s -B1 '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    long long bytes = -1;
    if (pipe) {
        // Reads the leading byte count of du's output; bytes stays -1 when popen fails or no
        // number is parsed.
        if (std::fscanf(pipe, "%lld", &bytes) != 1) bytes = -1;
        ::pclose(pipe);
    }
    return bytes;
}

}  // namespace testing_support
