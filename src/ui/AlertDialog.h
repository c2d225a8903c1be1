#pragma once
// The window's one alert: a headline, the message, the file the message is about, and
// OK. It is wide enough for a path (at least kMinimumWidth); a file name that still does
// not fit is shortened in the middle, with the whole path in its tooltip. The message is
// shown as plain text, since tool output may hold angle brackets.
#include <QDialog>

class QAbstractButton;
class QLabel;

namespace vorlap {

class AlertDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 420;

    // An empty `file` shows no file line.
    AlertDialog(const QString& title, const QString& message, const QString& file, QWidget* parent);

    QString title() const;
    QString message() const;
    const QString& file() const { return m_file; }
    // The file line as shown (perhaps shortened).
    QString shownFile() const;
    QAbstractButton* okButton() const { return m_ok; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitFileLine();

    QString m_file;
    QLabel* m_headline = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_fileLine = nullptr;
    QAbstractButton* m_ok = nullptr;
};

} // namespace vorlap
