#pragma once

// The input and answer tables of the project tools' tests, kept apart from the
// test class so that its meta-object compiler never reads the raw strings.

#include <QString>

#include <vector>

struct CreateCase {
    const char *name;
    QString input;
    QString answer;
};
struct AddRuleCase {
    const char *name;
    QString input;
    int times;
    QString answer;
};

std::vector<CreateCase> createProjectCases();
std::vector<AddRuleCase> addRuleCases();
