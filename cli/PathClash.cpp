// The style sheet against the run's inputs and pages: a clash would write over an input before it
// is read, or lose one of the two outputs.
#include "cli/PathClash.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "cli/Batch.h"

#define N_(text) text

namespace korvane::cli {

namespace {

std::string KeyOf(const struct stat& st) {
    return "file:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The key of what descriptor `fd` is open on; empty when it is closed.
std::string DescriptorKey(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? KeyOf(st) : std::string();
}

}  // namespace

std::string FileKey(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return KeyOf(st);
    std::filesystem::path name = path;
    std::error_code ec;
    for (int links = 0; links < 40 && std::filesystem::is_symlink(name, ec); ++links) {
        std::filesystem::path target = std::filesystem::read_symlink(name, ec);
        if (ec) break;
        name = target.is_absolute() ? target : name.parent_path() / target;
    }
    std::filesystem::path full = std::filesystem::weakly_canonical(name, ec);
    return "name:" + (ec ? name.lexically_normal().string() : full.string());
}

std::optional<UsageFault> StylesheetClash(const Options& options) {
    const std::string& sheet = options.stylesheetPath;
    if (sheet.empty()) return std::nullopt;
    const std::string key = FileKey(sheet);
    // Every input first: writing over one loses data, where a page clash loses only output.
    for (const std::string& input : options.inputs) {
        if (key == (input == "-" ? DescriptorKey(0) : FileKey(input)))
            return UsageFault{N_("--stylesheet %s is the INPUT %s: it would be written over"), {sheet, input}};
    }
    if (options.Batch()) {
        for (const std::string& input : options.inputs) {
            const std::string page = BatchOutputPath(options.outputDir, input);
            if (key == FileKey(page))
                return UsageFault{N_("--stylesheet %s is the page %s of INPUT %s"), {sheet, page, input}};
        }
    } else if (options.request.outputPath.empty()) {
        if (key == DescriptorKey(1))
            return UsageFault{N_("--stylesheet %s is standard output, where the page goes"), {sheet}};
    } else if (key == FileKey(options.request.outputPath)) {
        return UsageFault{N_("--stylesheet %s is the page %s"), {sheet, options.request.outputPath}};
    }
    return std::nullopt;
}

}  // namespace korvane::cli
