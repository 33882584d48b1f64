#pragma once

// The interface role's command line: `--help`/`-h`, `--version`, the toolkit's own options, and
// links or files to open. And the wiping of those links from the process's argument memory, so
// a password in an add-source link can't be read from the process list.

#include <QString>
#include <QStringList>

namespace zelv {

struct CommandLine {
    enum class Action { run, help, version, error };
    Action action = Action::run;
    // For error: one line ("Unknown option 'x'.").
    QString error{};
    // The usage text, for help and error.
    QString usage{};
    // The links and files given, in order.
    QStringList launchArgs{};
};

// args without the program's own name.
CommandLine parseCommandLine(const QStringList& args);

// Overwrites the text of every argument that equals one of launchArgs and takes it out of argv
// (argc shrinks); the toolkit's options stay for it to read.
void wipeLaunchArguments(int& argc, char** argv, const QStringList& launchArgs);

} // namespace zelv
