#pragma once

#include "store/DataStoreTypes.h"
#include "store/ProjectSnapshot.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quimo::rulesui {

// The values of one folder's rule form: what a folder's rules are made of,
// compared field by field to tell whether the form holds unsaved edits.
// Nothing is trimmed or converted here; the lists keep their order.
struct RuleFormValues {
    static constexpr int kPatternSlots = 3;
    static constexpr int kNamingSlots = 10;
    static inline const QString kDefaultChronoFormat = QStringLiteral("YYYY-MM-DD");

    QStringList extensions;
    QStringList keywords;
    QStringList patternExamples = QStringList(kPatternSlots);
    QStringList namingExamples = QStringList(kNamingSlots);
    QStringList namingDescriptions = QStringList(kNamingSlots);
    QStringList sourceDomains;
    bool hasDateRange = false;
    Instant startDate = Instant::now();
    Instant endDate = startDate;
    bool hasSizeThreshold = false;
    QString minSizeMB;
    QString maxSizeMB;
    QString folderNotes;
    bool isChronoEnabled = false;
    QString chronoDateFormat = kDefaultChronoFormat;

    bool operator==(const RuleFormValues &) const = default;
};

namespace RuleForm {

// Without blanks at either end: tabs and Unicode spaces, never line breaks.
QString trimmed(const QString &text);

// A megabyte text as typed: the whole text a base-10 integer with an optional
// sign, nothing around it. Absent for any other text, and when its byte count
// (× 1,048,576) does not fit in 64 bits.
std::optional<qint64> bytesOfMegabytes(const QString &text);
// Stored bytes shown as whole megabytes, truncated toward zero.
QString megabytesOfBytes(qint64 bytes);

// 1 + the last naming slot whose example or description holds text; 1 when
// none does.
int visibleNamingSlots(const QStringList &examples, const QStringList &descriptions);

// The form filled from one folder's rules (in the project's order; of each
// kind the first counts). `previous` gives the dates kept when the folder has
// no date range. Also answers how many naming slots to show.
struct Loaded {
    RuleFormValues values;
    int namingSlotsVisible = 1;
};
Loaded load(const std::vector<RuleSnapshot> &folderRules, const RuleFormValues &previous = {});

// What saving the form writes on its own folder, one entry per kind in the
// fixed order note, extension, keyword, pattern, naming, source, date range,
// size, chronological.
std::vector<FolderRuleWrite> writes(const RuleFormValues &form);

// The rules every subfolder gets when the form is applied to them: the note
// rides on each rule (alone on an empty extension rule when the form has no
// other content); no rule at all for an empty form without a note.
std::vector<RuleSnapshot> subfolderRules(const RuleFormValues &form);

} // namespace RuleForm
} // namespace quimo::rulesui
