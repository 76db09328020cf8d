#include <gtest/gtest.h>

#include <cmath>

#include "core/text_format.h"

using kaldren::_fmt_elapsed;
using kaldren::_fmt_size;

TEST(FmtSize, Table) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0.0 B"},
        {512, "512.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KB"},
        {1280, "1.2 KB"},  // 1.25 is exact: the tie goes to the even digit
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},  // rounding happens after the unit was chosen
        {1048576, "1.0 MB"},
        {1073741824.0, "1.0 GB"},
        {1099511627776.0, "1.0 TB"},
        {std::pow(1024.0, 5), "1024.0 TB"},
        {std::pow(1024.0, 6), "1048576.0 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(_fmt_size(c.bytes), c.text) << c.bytes;
}

TEST(FmtElapsed, Table) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},  {0.9, "0:00"},   {5, "0:05"},       {59.99, "0:59"},
        {60, "1:00"}, {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"},
    };
    for (const auto& c : cases) EXPECT_EQ(_fmt_elapsed(c.seconds), c.text) << c.seconds;
}
