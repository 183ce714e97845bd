/*
 * Maps a file extension to the symbol and colour that stand for it, through a hash built once from
 * a short table of rows. kindOf() trims and lowercases the text it is given, looks it up and falls
 * back to a neutral symbol, so unknown text still yields a usable pair.
 */
#include "FileChipTable.h"

#include <QHash>

namespace quimo {

namespace {

struct Row {
    const char *symbol;
    const char *color;
    // Lower case, without dots and parted by single spaces: kindOf() looks up lowercase text, and
    // split() would turn a double space into an empty key.
    const char *extensions;
};

constexpr Row kRows[] = {
    {"document", "#60A5FA", "pdf doc docx pages rtf txt odt md tex epub"},
    {"tablecells", "#34D399", "xls xlsx csv tsv numbers ods"},
    {"tv", "#F97316", "ppt pptx key odp"},
    {"photo", "#A78BFA", "png jpg jpeg gif svg webp heic tiff bmp ico raw cr2 nef"},
    {"video", "#F472B6", "mp4 mov avi mkv wmv webm m4v flv prproj fcpx"},
    {"speaker.wave.3", "#FBBF24", "mp3 wav aac flac m4a ogg wma aiff mid midi"},
    {"text.word.spacing", "#67E8F9",
     "js ts jsx tsx swift py rb go rs c cpp h java kt cs php html css scss sass less vue svelte sh bat command r m mm lua "
     "dart zig asm sql"},
    {"zipper.page", "#94A3B8", "zip rar 7z tar gz bz2 xz dmg iso pkg deb rpm"},
    {"atom", "#818CF8", "json xml yaml yml toml plist db sqlite realm proto graphql"},
    {"f.cursive", "#E879F9", "ttf otf woff woff2 eot"},
    {"scale.3d", "#FB923C", "blend obj fbx stl gltf glb usdz fig sketch psd ai xd indd afdesign afphoto"},
    {"app.specular", "#F87171", "app exe msi apk ipa wasm bin dll so dylib"},
};

const QHash<QString, FileChipTable::Kind> &table()
{
    // Filled on first use; insert() overwrites, so an extension listed in two rows would take the
    // later row's kind.
    static const QHash<QString, FileChipTable::Kind> kinds = [] {
        QHash<QString, FileChipTable::Kind> made;
        for (const Row &row : kRows) {
            const FileChipTable::Kind kind{QString::fromLatin1(row.symbol), QColor(QLatin1String(row.color))};
            for (const QString &extension : QString::fromLatin1(row.extensions).split(u' '))
                made.insert(extension, kind);
        }
        return made;
    }();
    return kinds;
}

} // namespace

FileChipTable::Kind FileChipTable::kindOf(const QString &fileExtension)
{
    // Only outer dots go: "..PDF." is looked up as "pdf", while "tar.gz" keeps its inner dot and
    // finds no entry.
    qsizetype first = 0;
    qsizetype last = fileExtension.size();
    while (first < last && fileExtension.at(first) == u'.')
        ++first;
    while (last > first && fileExtension.at(last - 1) == u'.')
        --last;
    const QString normalised = fileExtension.mid(first, last - first).toLower();
    if (const auto found = table().constFind(normalised); found != table().cend())
        return *found;
    return {QStringLiteral("questionmark.text.page"), QColor::fromRgbF(1, 1, 1, 0.4f)};
}

} // namespace quimo
