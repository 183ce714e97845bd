#pragma once

// The narration cases as a plain table, outside the test class.

#include <QString>

#include <vector>

struct NarrationCase {
    const char *name;
    QString tool;
    QString input; // JSON
    QString label; // empty: no narration
    QString bucket;
};

std::vector<NarrationCase> narrationCases();
