/*
 * Builds the alert as a grid: the error icon in the first column, beside the headline, message and
 * file line, with OK across a last row. The whole path is kept in m_file. The file line shows only
 * a middle-shortened copy, recomputed from m_file by fitFileLine in the constructor and after
 * every resize, so it follows the line's current width.
 */
#include "ui/AlertDialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace vorlap {

namespace {

constexpr int kIconSize = 48;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    // Plain text, so tool output containing angle brackets shows literally. The text can be
    // selected for copying.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AlertDialog::AlertDialog(const QString& title, const QString& message, const QString& file, QWidget* parent)
    : QDialog(parent), m_file(file)
{
    setWindowTitle(title);
    setMinimumWidth(kMinimumWidth);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(kIconSize, kIconSize));
    m_headline = plainLabel(title, this);
    QFont bold = m_headline->font();
    bold.setBold(true);
    m_headline->setFont(bold);
    m_message = plainLabel(message, this);
    m_message->setObjectName(QStringLiteral("alertMessage"));
    m_message->setWordWrap(true);
    m_fileLine = plainLabel(QString(), this);
    m_fileLine->setObjectName(QStringLiteral("alertFile"));
    m_fileLine->setToolTip(file);
    // The line is hidden for an empty file, but it still gets a tooltip and a fitted text.
    m_fileLine->setVisible(!file.isEmpty());
    // The line gives up width rather than widening the alert; the path is shortened.
    m_fileLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    // The icon spans the three text rows and stays at the top beside the headline.
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(m_headline, 0, 1);
    grid->addWidget(m_message, 1, 1);
    grid->addWidget(m_fileLine, 2, 1);
    grid->addWidget(buttons, 3, 0, 1, 2);
    // Column 1 takes the extra width, so a wider alert gives more room to the file line.
    grid->setColumnStretch(1, 1);
    fitFileLine();
}

QString AlertDialog::title() const { return m_headline->text(); }

QString AlertDialog::message() const { return m_message->text(); }

QString AlertDialog::shownFile() const { return m_fileLine->text(); }

void AlertDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    fitFileLine();
}

void AlertDialog::fitFileLine()
{
    // Before the first layout the line has no width yet: fit it to the narrowest alert.
    const int width = m_fileLine->width() > 1 ? m_fileLine->width() : kMinimumWidth - 2 * kIconSize;
    // Shortening the middle keeps the start of the path and the file name at its end in view.
    m_fileLine->setText(m_fileLine->fontMetrics().elidedText(m_file, Qt::ElideMiddle, width));
}

} // namespace vorlap
