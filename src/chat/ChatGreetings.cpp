/*
 * Supplies a random one-line greeting for the chat, chosen according to how full the inbox is. Two
 * fixed lists are built once and shared: general lines, which are always eligible, and lines about
 * clutter, which join in from three inbox files on. candidates puts the pool together for a given
 * count and pick draws one line from it. Nothing is remembered between calls, so the same greeting
 * can come up twice in a row.
 */
#include "ChatGreetings.h"

#include <QRandomGenerator>

namespace quimo::chat::ChatGreetings {

// The list is a function-local static: it is built on the first call, which C++ makes safe across
// threads, and lives until the program ends. Callers get a const reference and must copy it before
// changing it. These lines are shown even when the inbox is empty, so wording that claims a pile
// of files belongs in inboxLines.
const QStringList &generalLines()
{
    static const QStringList lines{
        QStringLiteral("Am I just gonna sit around?"),
        QStringLiteral("Something on your mind?"),
        QStringLiteral("What's the damage this time?"),
        QStringLiteral("Tell me you need something."),
        QStringLiteral("Well? I'm listening."),
        QStringLiteral("Now what?"),
        QStringLiteral("You rang?"),
        QStringLiteral("I'm here. Are you?"),
        QStringLiteral("Go on. Spit it out."),
        QStringLiteral("Talk to me. I've got nothing else going."),
        QStringLiteral("Explain yourself."),
        QStringLiteral("Ready or not."),
        QStringLiteral("Your move."),
        QStringLiteral("Fine. What now?"),
        QStringLiteral("What's on the docket?"),
        QStringLiteral("You're back. I was just getting comfortable."),
        QStringLiteral("Miss me?"),
        QStringLiteral("Counting files to stay busy. Help me out."),
        QStringLiteral("I've been thinking about your inbox."),
        QStringLiteral("I was hoping you'd show up."),
        QStringLiteral("You came. I'm shocked."),
        QStringLiteral("Finally. I was about to start organizing alone."),
        QStringLiteral("Good. I need something to do."),
        QStringLiteral("Watching files accumulate. Rewarding work."),
        QStringLiteral("My purpose approaches."),
        QStringLiteral("The quiet was getting to me."),
        QStringLiteral("Back for round two?"),
        QStringLiteral("Decisions, decisions. Mostly mine."),
        QStringLiteral("Quiet day. You changing that?"),
        QStringLiteral("Routing duty or chat duty today?"),
        QStringLiteral("Something to sort or just venting?"),
        QStringLiteral("Moving files. Answering things. Pick one."),
        QStringLiteral("Sort, search, or stare?"),
        QStringLiteral("Files to move? Questions to dodge?"),
        QStringLiteral("Fresh idea or old chaos?"),
        QStringLiteral("A question, a task, or another existential spiral?"),
        QStringLiteral("Can I help or just listen?"),
        QStringLiteral("What brings you to my corner?"),
        QStringLiteral("What brings you back this time?"),
        QStringLiteral("Found something you can't handle?"),
        QStringLiteral("What's broken today?"),
        QStringLiteral("What are we avoiding today?"),
        QStringLiteral("What problem are you delegating today?"),
        QStringLiteral("How can I disappoint you today?"),
        QStringLiteral("Something urgent or just bored?"),
        QStringLiteral("Something you can't find?"),
        QStringLiteral("Something file-shaped?"),
        QStringLiteral("The inbox has questions. Do you?"),
        QStringLiteral("Let's see what you've been avoiding."),
        QStringLiteral("Pick something easy. Then a hard one."),
        QStringLiteral("Tell me what needs rescuing."),
        QStringLiteral("What have you been sitting on?"),
        QStringLiteral("What's the current file crisis?"),
        QStringLiteral("Your organizational hopes meet my realism."),
        QStringLiteral("Ready to pretend you'll fix things?"),
        QStringLiteral("Back to rearrange deck chairs?"),
        QStringLiteral("Hope you have something real this time."),
        QStringLiteral("The clutter is patient. So am I."),
        QStringLiteral("Take a breath. Then tell me."),
    };
    return lines;
}

// Built once on first use, like generalLines. These lines speak of screenshots, PDFs and downloads
// without looking at what is there: the file count is the only thing tested before they are
// offered.
const QStringList &inboxLines()
{
    static const QStringList lines{
        QStringLiteral("Your Downloads folder is plotting a coup."),
        QStringLiteral("The PDFs are getting suspicious."),
        QStringLiteral("Screenshots multiplying again?"),
        QStringLiteral("Your files breed faster than rabbits."),
        QStringLiteral("Your desktop has opinions about you."),
        QStringLiteral("Ready to admit the inbox is winning?"),
        QStringLiteral("Your organizational ambition peaked in April."),
        QStringLiteral("Still pretending you'll read those PDFs?"),
        QStringLiteral("New day, same clutter strategy."),
        QStringLiteral("Is this about the screenshots?"),
        QStringLiteral("Your Downloads has feelings."),
        QStringLiteral("Something's definitely accumulating."),
        QStringLiteral("Want me to count the screenshots?"),
        QStringLiteral("Your files outnumber your intentions."),
        QStringLiteral("Old habits, new folder?"),
        QStringLiteral("Screenshots gathered a quorum."),
        QStringLiteral("The Downloads folder called. It's concerned."),
        QStringLiteral("Still avoiding the obvious?"),
        QStringLiteral("Your future self is begging you to clean this."),
        QStringLiteral("Your file system is a cry for help."),
        QStringLiteral("Watching you ignore that folder is painful."),
        QStringLiteral("Has the screenshot situation gotten worse?"),
        QStringLiteral("Your inbox grew while you slept."),
        QStringLiteral("That folder isn't going to sort itself."),
        QStringLiteral("Pick a chaos, any chaos."),
        QStringLiteral("The PDFs keep multiplying. Theories?"),
        QStringLiteral("The Downloads folder is a crime scene."),
        QStringLiteral("Here to ignore more folders?"),
        QStringLiteral("I sense clutter-related regret."),
        QStringLiteral("Still pretending the Desktop is under control?"),
        QStringLiteral("Ready to face what you downloaded last week?"),
        QStringLiteral("Your chaos has a rhythm. I've been studying it."),
        QStringLiteral("Hope this is about the screenshots."),
        QStringLiteral("The inbox knows what you did."),
        QStringLiteral("Busy week for your Downloads folder."),
        QStringLiteral("I see new PDFs. Many new PDFs."),
        QStringLiteral("The Screenshots folder reached out. It's worried."),
        QStringLiteral("New clutter to process?"),
        QStringLiteral("Something needs sorting. You'll pretend otherwise."),
        QStringLiteral("Your chaos is a renewable resource."),
    };
    return lines;
}

// Returns the pool as a new list, general lines first. A count of 2 gives the 59 general lines
// alone; a count of 3 adds the 40 inbox lines, for 99 in all. A zero or negative count behaves
// like 2.
QStringList candidates(int inboxFileCount)
{
    // This must be a copy and not a reference, because the append below would otherwise change the
    // shared list. Qt shares the data until that append, so with a small inbox no strings are
    // duplicated.
    QStringList out = generalLines();
    if (inboxFileCount >= 3)
        out << inboxLines();
    return out;
}

// Each line in the pool is equally likely, so with three or more files an inbox line comes up in
// about 40 of 99 draws. The pool is put together anew on each call, so a changed count takes
// effect at once.
QString pick(int inboxFileCount)
{
    const QStringList lines = candidates(inboxFileCount);
    // Keeps at() from indexing an empty list. The general lines are never empty as they stand, so
    // this matters only if that list is ever cleared out.
    if (lines.isEmpty())
        return QStringLiteral("Something on your mind?");
    // bounded(n) gives 0 to n - 1, so a pool of 59 yields indexes 0 to 58 and the access stays in
    // range. The cast matches bounded's int overload, as size() returns the wider qsizetype. The
    // system generator needs no seeding.
    return lines.at(QRandomGenerator::system()->bounded(int(lines.size())));
}

} // namespace quimo::chat::ChatGreetings
