// The rewrite of the formula compiler's assembly text: which block copies it expands, into
// what, and that everything else passes through byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "engine/asmrewrite.h"

namespace {

const std::string kCopy32 = "\tleaq\t-48(%rax),%rdi\n"
                            "\tleaq\t208(%rsp),%rsi\n"
                            "\tmovl\t$4,%ecx\n"
                            "\trep\n"
                            "\tmovsq\n"
                            "\tmovq\t(%rsp),%rax\n";

TEST(AsmRewrite, ExpandsAQuadwordCopyIntoMovesThatLeaveTheRegistersAsRepMovsq)
{
    int n = -1;
    EXPECT_EQ(ExpandSmallBlockCopies(kCopy32, &n),
              "\tleaq\t-48(%rax),%rdi\n"
              "\tleaq\t208(%rsp),%rsi\n"
              "\tmovq\t0(%rsi),%rcx\n\tmovq\t%rcx,0(%rdi)\n"
              "\tmovq\t8(%rsi),%rcx\n\tmovq\t%rcx,8(%rdi)\n"
              "\tmovq\t16(%rsi),%rcx\n\tmovq\t%rcx,16(%rdi)\n"
              "\tmovq\t24(%rsi),%rcx\n\tmovq\t%rcx,24(%rdi)\n"
              "\tleaq\t32(%rsi),%rsi\n"
              "\tleaq\t32(%rdi),%rdi\n"
              "\tmovl\t$0,%ecx\n"
              "\tmovq\t(%rsp),%rax\n");
    EXPECT_EQ(n, 1);
}

TEST(AsmRewrite, CountFormsAndLimits)
{
    struct Case { const char *text; int expanded; };
    const Case cases[] = {
        {"\tmovq\t$3,%rcx\n\trep\n\tmovsq\n", 1},          // the 64-bit form of the count
        {"  movl $2,%ecx\n  rep\n  movsq\n", 1},            // blanks instead of tabs
        {"\tmovl\t$2,%ecx\n\trep\n\tmovsq\n\tmovsw\n", 1},  // a tail copy after it still follows
        {"\tmovl\t$5,%ecx\n\trep\n\tmovsq\n", 0},           // longer copies keep the string form
        {"\tmovl\t$1,%ecx\n\trep\n\tmovsq\n", 0},
        {"\tmovl\t$4,%eax\n\trep\n\tmovsq\n", 0},           // not the count register
        {"\tmovl\t$4,%ecx\n\trep\n\tmovsb\n", 0},           // byte copies
        {"\tmovl\t$4,%ecx\n\tmovsq\n", 0},                  // no repeat
        {"\tmovl\t$4,%ecx\n.Lj1:\n\trep\n\tmovsq\n", 0},    // a label in between
        {"\tmovl\t$4,%ecx\n\trep\n", 0},                    // cut short
    };
    for (const Case &c : cases) {
        int n = -1;
        const std::string out = ExpandSmallBlockCopies(c.text, &n);
        EXPECT_EQ(n, c.expanded) << c.text;
        if (c.expanded == 0)
            EXPECT_EQ(out, c.text);
        else
            EXPECT_EQ(out.find("rep"), std::string::npos) << c.text;
    }
}

TEST(AsmRewrite, TextWithoutCopiesIsUnchanged)
{
    for (const std::string &text : {std::string(), std::string("\n"), std::string("\tret"), std::string("a\n\nb\n"),
                                   std::string("\tfldt\t(%rax)\r\n\tfstpt\t16(%rsp)\r\n")})
        EXPECT_EQ(ExpandSmallBlockCopies(text), text);
}

} // namespace
