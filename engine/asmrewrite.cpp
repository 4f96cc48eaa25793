/*
 * Replaces short `rep movsq` block copies in assembler text with unrolled quadword moves. The text
 * is split at newlines into views. CountLoad checks each line for a count load into %ecx or %rcx.
 * When the count is 2 to 4 and the next two lines trim to exactly `rep` and `movsq`, the three
 * lines become load/store pairs. Every other line is copied unchanged.
 */
#include "engine/asmrewrite.h"

#include <vector>

namespace {

// Only counts 2..4 are unrolled; a load of $1 or $5 keeps its three original lines.
constexpr int kMinQuadwords = 2;
constexpr int kMaxQuadwords = 4;

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "movl $N,%ecx" or "movq $N,%rcx" (any blanks between the mnemonic and the operands): N, else -1.
int CountLoad(std::string_view line)
{
    line = Trimmed(line);
    std::string_view reg;
    if (line.substr(0, 4) == "movl")
        reg = "%ecx";
    else if (line.substr(0, 4) == "movq")
        reg = "%rcx";
    else
        return -1;
    line = Trimmed(line.substr(4));
    if (line.size() < 2 || line.front() != '$')
        return -1;
    line.remove_prefix(1);
    int n = 0;
    size_t digits = 0;
    // At most three digits are read, so "$1000,%ecx" fails the comma test below and gives -1.
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' && digits < 3)
        n = n * 10 + (line[digits++] - '0');
    // A number that ends the line with no comma after it is rejected.
    if (digits == 0 || digits >= line.size() || line[digits] != ',')
        return -1;
    if (Trimmed(line.substr(digits + 1)) != reg)
        return -1;
    return n;
}

void Append(std::string &out, std::string_view line)
{
    out.append(line);
    out.push_back('\n');
}

} // namespace

std::string ExpandSmallBlockCopies(std::string_view text, int *replaced)
{
    std::vector<std::string_view> lines;
    // A trailing newline ends the loop without an empty final entry, so "a\nb\n" gives two lines.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The last line gets a newline only if the input had one; the rewritten lines always end in
    // one.
    const bool finalNewline = !text.empty() && text.back() == '\n';

    std::string out;
    out.reserve(text.size() + text.size() / 8);
    int count = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int n = CountLoad(lines[i]);
        if (n >= kMinQuadwords && n <= kMaxQuadwords && i + 2 < lines.size() &&
            Trimmed(lines[i + 1]) == "rep" && Trimmed(lines[i + 2]) == "movsq") {
            // For n = 3 this emits pairs at offsets 0, 8 and 16, then advances %rsi and %rdi by
            // 24.
            for (int k = 0; k < n; ++k) {
                Append(out, "\tmovq\t" + std::to_string(8 * k) + "(%rsi),%rcx");
                Append(out, "\tmovq\t%rcx," + std::to_string(8 * k) + "(%rdi)");
            }
            Append(out, "\tleaq\t" + std::to_string(8 * n) + "(%rsi),%rsi");
            Append(out, "\tleaq\t" + std::to_string(8 * n) + "(%rdi),%rdi");
            // A 32-bit move clears all of %rcx and, unlike xorl, leaves the flags as they were.
            Append(out, "\tmovl\t$0,%ecx");
            // Skips the rep and movsq lines, which have been consumed.
            i += 2;
            ++count;
            continue;
        }
        out.append(lines[i]);
        if (i + 1 < lines.size() || finalNewline)
            out.push_back('\n');
    }
    if (replaced)
        *replaced = count;
    return out;
}
