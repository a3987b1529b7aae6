#pragma once

// A print job painted page by page: each line of the print text in its format, broken at the
// width of the printable area when it is wider, lines moved to the next page when they do not
// fit. No margins of our own, no header, footer or page number.

#include "output/printtext.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>

#include <optional>

class QPrinter;

class PrintJob
{
public:
    // The name the job has in the print queue; it is not printed.
    static QString jobName();

    // Starts the job on `printer`; throws OutputError when the printer cannot be used.
    explicit PrintJob(QPrinter& printer);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    void print(const PrintLine& line);
    // Ends the job and hands it to the printer; throws OutputError when that fails.
    void finish();

private:
    bool fileIsWhole() const;
    [[noreturn]] void fail(const QString& what);
    void newPage();
    void useFormat(const PrintFormat& format);

    QPrinter& m_printer;
    QPainter m_painter;
    qreal m_pageWidth = 0;
    qreal m_pageHeight = 0;
    qreal m_y = 0;
    bool m_pageUsed = false;
    PrintFormat m_format;
    std::optional<QFont> m_font;
    std::optional<QFontMetricsF> m_metrics;
};
