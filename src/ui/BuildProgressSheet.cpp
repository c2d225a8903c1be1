/*
 * Builds a fixed-width column holding a spinner, a title, a message label and a hidden row of two
 * buttons. The sheet keeps them in step with two stored values: the latest progress message and,
 * once given, the path of the finished image. setMessage and showFinished only store their value
 * and call refresh. refresh chooses between the progress view and the finished view, switches the
 * spinner and buttons, and sets the sheet's height to fit its content. The static fitLines breaks
 * the progress message into lines, while the finished view elides its own two lines.
 */
#include "ui/BuildProgressSheet.h"

#include "ui/Palette.h"
#include "ui/ProgressSpinner.h"
#include "ui/SymbolButton.h"
#include "ui/SystemFont.h"
#include "ui/VorlapStyle.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

namespace vorlap {

namespace {

// Plain text makes a message show literally even when it looks like markup. Top alignment makes a
// two-line message stack from its first line.
QLabel* makeLabel(const QFont& font, VorlapStyle::Text colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    VorlapStyle::setText(label, colour);
    return label;
}

} // namespace

BuildProgressSheet::BuildProgressSheet(QWidget* parent) : QWidget(parent)
{
    VorlapStyle::setSurface(this, VorlapStyle::Surface::window);

    m_spinner = new ProgressSpinner(this);
    m_spinner->setColor(Palette::primaryText());
    m_title = makeLabel(SystemFont::headline(), VorlapStyle::Text::primary, this);
    m_title->setText(QStringLiteral("Building DMG"));
    m_messageLabel = makeLabel(SystemFont::caption(), VorlapStyle::Text::secondary, this);
    // This is the same width that fitLines and the eliding in refresh measure against, so text cut
    // to fit here is never broken again by the label.
    m_messageLabel->setFixedWidth(kMessageWidth);

    // Made before the layout so it can be added there; it starts hidden, and only refresh shows
    // it.
    m_buttons = makeFinishedButtons();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(kSpacing);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_messageLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_buttons, 0, Qt::AlignHCenter);

    setFixedWidth(kWidth);
    // With no message yet, this shows "Starting..." and sets the first fixed height.
    refresh();
}

QWidget* BuildProgressSheet::makeFinishedButtons()
{
    auto* buttons = new QWidget(this);
    // Matches the message width, so the buttons line up under the text.
    buttons->setFixedWidth(kMessageWidth);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kButtonSpacing);
    const QFont font = SystemFont::ofSize(13, QFont::DemiBold);
    // Created without a parent; adding it to the row's layout gives it one.
    m_showInFolder = new SymbolButton(SymbolButton::Style::bordered);
    m_showInFolder->setSymbol(SymbolImages::folder);
    m_showInFolder->setLabel(QStringLiteral("Show in Folder"));
    m_done = new SymbolButton(SymbolButton::Style::prominent);
    m_done->setLabel(QStringLiteral("Done"));
    for (SymbolButton* button : {m_showInFolder, m_done}) {
        button->setLabelFont(font);
        button->setSpacing(5);
        button->setPadding({10, 6, 10, 6});
    }
    // Show in Folder keeps its whole label; Done takes the rest of the row.
    m_showInFolder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With the Ignored policy, Done's own size hint never widens the row past kMessageWidth.
    m_done->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(m_showInFolder);
    row->addWidget(m_done, 1);
    // The clicks go out as the sheet's own signals, so the owner never reaches into the buttons.
    connect(m_showInFolder, &QAbstractButton::clicked, this, &BuildProgressSheet::showInFolderClicked);
    connect(m_done, &QAbstractButton::clicked, this, &BuildProgressSheet::doneClicked);
    buttons->hide();
    return buttons;
}

void BuildProgressSheet::setMessage(const std::optional<QString>& message)
{
    m_message = message;
    refresh();
}

void BuildProgressSheet::showFinished(const QString& imagePath)
{
    m_finishedImage = imagePath;
    refresh();
}

QString BuildProgressSheet::title() const { return m_title->text(); }

QString BuildProgressSheet::messageLine() const { return m_messageLabel->text(); }

void BuildProgressSheet::refresh()
{
    // Once an image is set, this branch always wins: later messages are still stored but no longer
    // shown.
    if (m_finishedImage) {
        // The image's name, then its folder, each shortened in the middle to one line.
        const QFontMetricsF metrics(m_messageLabel->font());
        const QFileInfo image(*m_finishedImage);
        m_title->setText(QStringLiteral("DMG Built"));
        // For /tmp/Out/App.dmg this gives "App.dmg" and "in /tmp/Out" on two lines, each elided in
        // the middle to 260 px so both ends stay visible.
        m_messageLabel->setText(
            metrics.elidedText(image.fileName(), Qt::ElideMiddle, kMessageWidth) + u'\n' +
            metrics.elidedText(QStringLiteral("in ") + image.absolutePath(), Qt::ElideMiddle, kMessageWidth));
        // The whole path goes in the tooltip, since the shown lines may be elided.
        m_messageLabel->setToolTip(*m_finishedImage);
    } else {
        const QString text = m_message.value_or(QStringLiteral("Starting..."));
        // With kMessageLines of 2, a long message shows one full line, then a second line cut with
        // an ellipsis.
        m_messageLabel->setText(fitLines(text, m_messageLabel->font(), kMessageWidth, kMessageLines).join(u'\n'));
    }
    m_spinner->setVisible(!m_finishedImage);
    m_buttons->setVisible(m_finishedImage.has_value());
    // The width is fixed; the height follows the content.
    layout()->activate();
    setFixedHeight(layout()->sizeHint().height());
}

// QTextLayout chooses where the lines break; the loop copies out each line's substring.
QStringList BuildProgressSheet::fitLines(const QString& text, const QFont& font, double width, int maxLines)
{
    QString prepared = text;
    // QTextLayout takes U+2028 as a forced line break, so an explicit newline still starts a new
    // line.
    prepared.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(prepared, font);
    QTextOption option(Qt::AlignHCenter);
    // Allows a break inside a word, so a single word wider than `width`, such as a long path, is
    // split instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // When maxLines is 1, the first line already takes the whole text, elided.
        if (lines.size() == maxLines - 1) {
            // The last line allowed takes the rest of the text, shortened at its end.
            QString rest = prepared.mid(line.textStart());
            // Forced breaks in the remainder collapse to spaces, so it fits on the one elided
            // line.
            rest.replace(QChar::LineSeparator, u' ');
            lines << QFontMetricsF(font).elidedText(rest.trimmed(), Qt::ElideRight, width);
            break;
        }
        // Trimming drops the space left at each break point.
        lines << prepared.mid(line.textStart(), line.textLength()).trimmed();
    }
    // Closes the beginLayout above; every layout pass needs the pair.
    layout.endLayout();
    return lines;
}

} // namespace vorlap
