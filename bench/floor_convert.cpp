// The benchmark's floor: the least a converter of the same rules must do. It reads the input
// whole, checks the limits in a first plain pass, then splits it again and writes the table page
// in 1 MiB chunks. Nothing else of the program is kept (no charsets, no settings, no atomic
// replacement): whatever korvane-convert takes beyond this is its own overhead. With --fsync the
// page is made durable before it is closed, as korvane-convert makes every page it writes.
//
// usage: floor_convert [--tab] [--fsync] INPUT OUTPUT
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kMaxLines = 4999, kMaxFields = 255, kMaxFieldBytes = 255;

bool tabFormat = false;

// 0 ordinary, 1 line end, 2 dropped, 3 field end.
unsigned char kind[256];

void SetKinds() {
    kind[static_cast<unsigned char>('\n')] = 1;
    kind[static_cast<unsigned char>('\r')] = 2;
    kind[static_cast<unsigned char>('\t')] = tabFormat ? 3 : 2;
    if (!tabFormat) kind[static_cast<unsigned char>(',')] = 3;
}

// The limits in the program's order: a field over 255 bytes, more than 4999 lines or 255 fields.
bool WithinLimits(std::string_view in, int& columns) {
    int rows = 0, column = 0;
    std::size_t length = 0;
    columns = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        const unsigned char* run = p;
        while (p < end && kind[*p] == 0) ++p;
        length += static_cast<std::size_t>(p - run);
        if (length > kMaxFieldBytes) return false;
        if (p == end) break;
        const int k = kind[*p++];
        if (k == 2) continue;
        length = 0;
        if (++column > kMaxFields) return false;
        if (k == 1) {
            if (++rows > kMaxLines) return false;
            if (column > columns) columns = column;
            column = 0;
        }
    }
    return true;
}

class Out {
public:
    explicit Out(int fd) : m_fd(fd) { m_buffer.reserve(kChunk + 4096); }
    void Put(std::string_view s) {
        m_buffer.append(s);
        if (m_buffer.size() >= kChunk) Flush();
    }
    bool Flush() {
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            ssize_t n = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        m_buffer.clear();
        return true;
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    int m_fd;
    std::string m_buffer;
};

std::string_view Clean(std::string_view t) {
    if (tabFormat) return t;
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 0x20) t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= 0x20) t.remove_suffix(1);
    if (!t.empty() && t.front() == '"' && t.back() == '"') return t.size() == 1 ? std::string_view() : t.substr(1, t.size() - 2);
    return t;
}

struct NumericBytes {
    bool pass[256] = {};
    NumericBytes() {
        for (const char* c = "0123456789,.+-"; *c; ++c) pass[static_cast<unsigned char>(*c)] = true;
    }
} const kNumeric;

void Cell(Out& out, std::string_view text) {
    bool numeric = true;
    for (char c : text) numeric = numeric && kNumeric.pass[static_cast<unsigned char>(c)];
    out.Put(numeric ? "\t\t\t<td align=\"right\">" : "\t\t\t<td align=\"left\">");
    out.Put(text);
    out.Put("</td>\r\n");
}

void Write(std::string_view in, int columns, Out& out) {
    out.Put("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Language\" content=\"ja\">\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">\r\n"
            "<title></title>\r\n</head>\r\n<body bgcolor=\"#FFFFFF\">\r\n<div align=\"center\">\r\n"
            "\t<table border=\"1\" cellpadding=\"2\" cellspacing=\"0\" bordercolor=\"#000000\" bgcolor=\"#FFFFFF\">\r\n");
    // Runs of ordinary bytes are joined into the field; the limits were checked before.
    std::string field;
    field.reserve(kMaxFieldBytes);
    int column = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    while (p < end) {
        const unsigned char* run = p;
        while (p < end && kind[*p] == 0) ++p;
        field.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end) break;
        const int k = kind[*p++];
        if (k == 2) continue;
        if (column == 0) out.Put("\t\t<tr>\r\n");
        Cell(out, Clean(field));
        field.clear();
        ++column;
        if (k == 1) {
            for (; column < columns; ++column) Cell(out, {});
            out.Put("\t\t</tr>\r\n");
            column = 0;
        }
    }
    out.Put("\t</table>\r\n</div>\r\n</body>\r\n</html>\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    int a = 1;
    bool durable = false;
    for (; a < argc; ++a) {
        if (std::strcmp(argv[a], "--tab") == 0) tabFormat = true;
        else if (std::strcmp(argv[a], "--fsync") == 0) durable = true;
        else break;
    }
    SetKinds();
    if (argc - a != 2) {
        std::fprintf(stderr, "usage: floor_convert [--tab] [--fsync] INPUT OUTPUT\n");
        return 2;
    }
    int fd = open(argv[a], O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::perror(argv[a]);
        return 1;
    }
    // Read into anonymous memory in huge pages where the system has them; one byte more for a
    // final line feed. Left to the system to free at exit.
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* base = mmap(nullptr, size + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    madvise(base, size + 1, MADV_HUGEPAGE);
    char* buffer = static_cast<char*>(base);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buffer + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (got == 0 || buffer[got - 1] != '\n') buffer[got++] = '\n';
    const std::string_view in(buffer, got);

    int columns = 0;
    if (!WithinLimits(in, columns)) {
        std::fprintf(stderr, "%s: over the limits\n", argv[a]);
        return 1;
    }
    // A new file, as the converter writes a new file and renames it over the old one.
    unlink(argv[a + 1]);
    int out = open(argv[a + 1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        std::perror(argv[a + 1]);
        return 1;
    }
    Out writer(out);
    Write(in, columns, writer);
    bool ok = writer.Flush();
    if (durable && fsync(out) != 0) ok = false;
    return close(out) == 0 && ok ? 0 : 1;
}
