// libetorq_pdf.so: writes a document, given as its JSON, into a PDF file with Qt's own PDF
// writer. A program without a Qt application of its own (the console) gets one for the time of
// the call, on the offscreen platform; a program with one calls it on that application's thread.
#include <QFont>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/PdfLibrary.h"

namespace {

constexpr int kResolution = 300;  // dots per inch of the page's coordinates
constexpr double kMarginMm = 18;
constexpr double kGap = 0.6;         // of a line's height, between two rows
constexpr double kSignatureMm = 28;  // the height of the box a reader signs in

// A part of the page, drawn at a height; its own height is known before it is drawn.
struct Block {
    double height = 0;
    std::function<void(QPainter&, double top)> draw;
};

// Two blocks drawn one under the other, on the same page.
Block Joined(const Block& first, const Block& second) {
    Block block;
    block.height = first.height + second.height;
    block.draw = [first, second](QPainter& painter, double top) {
        first.draw(painter, top);
        second.draw(painter, top + first.height);
    };
    return block;
}

QString Text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString();
}

class PageLayout {
  public:
    PageLayout(QPainter& painter, const QRectF& page) : painter_(painter), page_(page) {
        body_ = QFont(QStringLiteral("DejaVu Sans"), 9);
        // Without ligatures: "ff" and "fi" stay letters a reader of the file can search for.
        body_.setStyleStrategy(QFont::PreferNoShaping);
        bold_ = body_;
        bold_.setBold(true);
        section_ = bold_;
        section_.setPointSizeF(11);
        title_ = bold_;
        title_.setPointSizeF(16);
        small_ = body_;
        small_.setPointSizeF(7);
    }

    // The blocks of the whole document, in order.
    std::vector<Block> blocks(const QJsonObject& document) {
        std::vector<Block> blocks;
        blocks.push_back(titleBlock(document));
        for (const QJsonValue& value : document.value(QLatin1String("sections")).toArray()) {
            const QJsonObject section = value.toObject();
            const QJsonArray rows = section.value(QLatin1String("rows")).toArray();
            // A title is kept with its first row, and the last row with the one before it: no
            // page starts or ends a section with a single line of it.
            std::vector<Block> parts = {headingBlock(Text(section, "title"))};
            for (qsizetype k = 0; k < rows.size(); ++k) {
                parts.push_back(rowBlock(rows[k].toObject(), static_cast<int>(k)));
            }
            if (parts.size() > 1) {
                parts[1] = Joined(parts[0], parts[1]);
                parts.erase(parts.begin());
            }
            if (parts.size() >= 2) {
                parts[parts.size() - 2] = Joined(parts[parts.size() - 2], parts.back());
                parts.pop_back();
            }
            blocks.insert(blocks.end(), parts.begin(), parts.end());
        }
        blocks.push_back(signatureBlock(document));
        return blocks;
    }

    double lineHeight(const QFont& font) const { return QFontMetricsF(font, device()).height(); }
    const QFont& small() const { return small_; }

  private:
    QPaintDevice* device() const { return painter_.device(); }

    // The height of `text` in `font` wrapped to `width`.
    double heightOf(const QString& text, const QFont& font, double width) const {
        if (text.isEmpty()) {
            return lineHeight(font);
        }
        const QFontMetricsF metrics(font, device());
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
    }

    Block titleBlock(const QJsonObject& document) {
        const QString title = Text(document, "title");
        QStringList lines;
        for (const QJsonValue& line : document.value(QLatin1String("subtitle")).toArray()) {
            lines << line.toString();
        }
        const QString subtitle = lines.join(QLatin1Char('\n'));
        const double width = page_.width();
        const double titleHeight = heightOf(title, title_, width);
        const double subtitleHeight = lines.isEmpty() ? 0 : heightOf(subtitle, body_, width);
        Block block;
        block.height = titleHeight + subtitleHeight + 2 * lineHeight(body_);
        block.draw = [this, title, subtitle, titleHeight, subtitleHeight, width](QPainter& p,
                                                                                 double top) {
            p.setFont(title_);
            p.drawText(QRectF(page_.left(), top, width, titleHeight), Qt::TextWordWrap, title);
            p.setFont(body_);
            p.drawText(QRectF(page_.left(), top + titleHeight, width, subtitleHeight),
                       Qt::TextWordWrap, subtitle);
            const double rule = top + titleHeight + subtitleHeight + 0.5 * lineHeight(body_);
            p.drawLine(QPointF(page_.left(), rule), QPointF(page_.right(), rule));
        };
        return block;
    }

    // A section's title, a line's height below the section before it.
    Block headingBlock(const QString& title) {
        Block block;
        const double height = lineHeight(section_);
        const double above = lineHeight(body_);
        block.height = above + height * (1 + kGap);
        block.draw = [this, title, height, above](QPainter& p, double top) {
            p.setFont(section_);
            p.drawText(QRectF(page_.left(), top + above, page_.width(), height), Qt::AlignLeft,
                       title);
        };
        return block;
    }

    // A row: its label, value and unit in three columns; a paragraph across the page.
    Block rowBlock(const QJsonObject& row, int index) {
        const QString label = Text(row, "label");
        const QString value = Text(row, "value");
        const QString unit = Text(row, "unit");
        const double width = page_.width();
        const bool paragraph = label.isEmpty() && unit.isEmpty();
        const double labelWidth = width * 0.38;
        // A value without a unit (a date, a name) takes the unit's column too.
        const double valueWidth = width * (unit.isEmpty() ? 0.62 : 0.50);
        const double unitWidth = width - labelWidth - valueWidth;
        double height = 0;
        if (paragraph) {
            height = heightOf(value, body_, width);
        } else {
            height = std::max({heightOf(label, body_, labelWidth - 8),
                               heightOf(value, bold_, valueWidth - 8),
                               heightOf(unit, body_, unitWidth)});
        }
        const double gap = lineHeight(body_) * kGap / 2;
        Block block;
        block.height = height + 2 * gap;
        block.draw = [=, this](QPainter& p, double top) {
            if (index % 2 == 1) {
                p.fillRect(QRectF(page_.left(), top, width, height + 2 * gap),
                           QColor(238, 241, 245));
            }
            const double y = top + gap;
            if (paragraph) {
                p.setFont(body_);
                p.drawText(QRectF(page_.left(), y, width, height), Qt::TextWordWrap, value);
                return;
            }
            const double left = page_.left() + 4;
            p.setFont(body_);
            p.drawText(QRectF(left, y, labelWidth - 8, height), Qt::TextWordWrap, label);
            p.setFont(bold_);
            p.drawText(QRectF(left + labelWidth, y, valueWidth - 8, height), Qt::TextWordWrap,
                       value);
            p.setFont(body_);
            p.drawText(QRectF(left + labelWidth + valueWidth, y, unitWidth - 4, height),
                       Qt::TextWordWrap, unit);
        };
        return block;
    }

    // The signatures side by side under their title: an empty box to sign in, its caption and
    // a line for the date.
    Block signatureBlock(const QJsonObject& document) {
        const QString title = Text(document, "signaturesTitle");
        const QJsonArray signatures = document.value(QLatin1String("signatures")).toArray();
        const double mm = kResolution / 25.4;
        const double line = lineHeight(body_);
        const double heading = lineHeight(section_) * (1 + kGap);
        Block block;
        block.height = 2 * line + heading + kSignatureMm * mm + 3 * line;
        block.draw = [=, this](QPainter& p, double top) {
            p.setFont(section_);
            const double start = top + 2 * line;
            p.drawText(QRectF(page_.left(), start, page_.width(), heading), Qt::AlignLeft, title);
            const int count = std::max<int>(1, static_cast<int>(signatures.size()));
            const double gutter = 8 * mm;
            const double width = (page_.width() - gutter * (count - 1)) / count;
            for (int k = 0; k < signatures.size(); ++k) {
                const QJsonObject signature = signatures[k].toObject();
                const double left = page_.left() + k * (width + gutter);
                const double boxTop = start + heading;
                p.setPen(QPen(Qt::black, 2));
                p.drawRect(QRectF(left, boxTop, width, kSignatureMm * mm));
                p.setFont(bold_);
                p.drawText(QRectF(left, boxTop + kSignatureMm * mm + 0.3 * line, width, line),
                           Qt::AlignLeft, Text(signature, "caption"));
                p.setFont(body_);
                p.drawText(QRectF(left, boxTop + kSignatureMm * mm + 1.5 * line, width, line),
                           Qt::AlignLeft,
                           Text(signature, "date") + QStringLiteral(" ______________"));
            }
        };
        return block;
    }

    QPainter& painter_;
    QRectF page_;
    QFont body_, bold_, section_, title_, small_;
};

// The document on pages: each block where it fits, a new page when it does not; the footer and
// the page number on each.
bool Paint(QPdfWriter& writer, const QJsonObject& document) {
    QPainter painter;
    if (!painter.begin(&writer)) {
        return false;
    }
    const QRect paint = writer.pageLayout().paintRectPixels(kResolution);
    const QRectF page(0, 0, paint.width(), paint.height());
    PageLayout layout(painter, page);
    const double footerHeight = 2 * layout.lineHeight(layout.small());
    const double bottom = page.height() - footerHeight;
    const std::vector<Block> blocks = layout.blocks(document);
    // Where each block goes: its page and its top.
    std::vector<std::pair<int, double>> places;
    int pages = 1;
    double y = 0;
    for (const Block& block : blocks) {
        if (y > 0 && y + block.height > bottom) {
            ++pages;
            y = 0;
        }
        places.emplace_back(pages, y);
        y += block.height;
    }
    const QString footer = Text(document, "footer");
    const QString pageCaption = Text(document, "page");
    int current = 1;
    const auto drawFooter = [&](int number) {
        painter.setFont(layout.small());
        painter.setPen(QColor(90, 90, 90));
        const QRectF area(0, page.height() - footerHeight / 2, page.width(), footerHeight / 2);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, footer);
        painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 %2 / %3").arg(pageCaption).arg(number).arg(pages));
        painter.setPen(Qt::black);
    };
    for (size_t k = 0; k < blocks.size(); ++k) {
        if (places[k].first != current) {
            drawFooter(current);
            writer.newPage();
            current = places[k].first;
        }
        painter.setPen(Qt::black);
        blocks[k].draw(painter, places[k].second);
    }
    drawFooter(current);
    return painter.end();
}

// The reason, or an empty text when the file was written.
QString WritePdf(const QJsonObject& document, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    }
    {
        QPdfWriter writer(&file);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));
        writer.setTitle(Text(document, "title"));
        writer.setCreator(Text(document, "creator"));
        if (!Paint(writer, document)) {
            file.cancelWriting();
            return QStringLiteral("%1: the pages could not be drawn").arg(path);
        }
    }
    if (!file.commit()) {
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    }
    return QString();
}

// What Qt says during a call (a platform's remarks at its start): kept, and told only when the
// file could not be written.
QStringList* said = nullptr;
void KeepMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (said != nullptr) {
        *said << message;
    }
}

class KeptMessages {
  public:
    KeptMessages() : previous_(qInstallMessageHandler(KeepMessage)) { said = &messages_; }
    ~KeptMessages() {
        qInstallMessageHandler(previous_);
        said = nullptr;
    }
    QString joined() const { return messages_.join(QStringLiteral("; ")); }

  private:
    QtMessageHandler previous_;
    QStringList messages_;
};

void Tell(const QString& text, char* error, int errorSize) {
    if (error == nullptr || errorSize <= 0) {
        return;
    }
    const QByteArray bytes = text.toUtf8();
    const size_t length = std::min<size_t>(bytes.size(), static_cast<size_t>(errorSize) - 1);
    std::memcpy(error, bytes.constData(), length);
    error[length] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int etorq_write_pdf(const char* document,
                                                                      const char* path, char* error,
                                                                      int errorSize) {
    static_assert(std::is_same_v<decltype(&etorq_write_pdf), mx::PdfWriteFunction>);
    Tell(QString(), error, errorSize);
    if (document == nullptr || path == nullptr || *path == '\0') {
        Tell(QStringLiteral("no document or no file named"), error, errorSize);
        return 0;
    }
    const KeptMessages messages;
    // The application's arguments outlive it (it takes the ones it knows out of them).
    char name[] = "eTorqMX33";
    char platform[] = "-platform";
    char offscreen[] = "offscreen";
    char* argv[] = {name, platform, offscreen, nullptr};
    int argc = 3;
    std::unique_ptr<QGuiApplication> own;
    if (QCoreApplication::instance() == nullptr) {
        own = std::make_unique<QGuiApplication>(argc, argv);
    } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
               QThread::currentThread() != QCoreApplication::instance()->thread()) {
        Tell(QStringLiteral("PDF files are written on the thread of the program's windows"), error,
             errorSize);
        return 0;
    }
    QJsonParseError parse{};
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray(document), &parse);
    if (!json.isObject()) {
        Tell(QStringLiteral("the document is not readable: %1").arg(parse.errorString()), error,
             errorSize);
        return 0;
    }
    QString problem = WritePdf(json.object(), QString::fromUtf8(path));
    if (!problem.isEmpty() && !messages.joined().isEmpty()) {
        problem += QStringLiteral(" (") + messages.joined() + QLatin1Char(')');
    }
    Tell(problem, error, errorSize);
    return problem.isEmpty() ? 1 : 0;
}
