#pragma once

// The program's command line: which card file the window opens, or a vCard export or import,
// or the recognition of card pictures, done without a display.

#include <QString>
#include <QStringList>

class QTextStream;

enum ExitCode
{
    ExitSuccess = 0,
    ExitFileFailure = 1,
    ExitWrongCommandLine = 2,
};

struct CommandLine
{
    enum class Action
    {
        Window,      // start the window on cardFile
        ExportVCard, // every card of cardFile to vcardFile
        ImportVCard, // the cards of vcardFile into cardFile ("-": standard input)
        Sync,        // cardFile with an address book (syncUrl, or the stored account)
        Recognize,   // a vCard of each of images to standard output; no card file
        Help,
        Version,
        Wrong, // error says why
    };
    Action action = Action::Window;
    QString cardFile;   // "kardoli.kcf" unless one is named; a named one made absolute
    QString vcardFile;  // also, for Window, a vCard file to offer for import
    QStringList images; // for Recognize
    QString error;
    QString syncUrl;  // empty: the stored account
    QString syncUser; // with syncUrl: the user, empty for a server that asks no password
    bool passwordFromStdin = false;
};

// `arguments` as QCoreApplication::arguments() gives them, the program first.
CommandLine parseCommandLine(const QStringList& arguments);

// Everything but Window: prints to `out` and `err` and answers with the exit code. With
// `showProgress` (standard error is a terminal) a long job's progress goes to `err` too.
int runCommand(const CommandLine& command, QTextStream& out, QTextStream& err,
               bool showProgress = false);
