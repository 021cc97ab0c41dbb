#pragma once
#include <QObject>
#include <QStringList>

class QWidget;

// The test bed's check that widgets draw in the program's own fonts: installed on the application
// by the GUI test mains, it looks at every widget when it is shown and when its font changes while
// shown, and fails the running test when the font resolves to a family that is not one of the
// program's, or asks for an empty family name (which takes whatever the machine lists first).
class FontCheck : public QObject
{
    Q_OBJECT
public:
    // Installs the check on the application, with the program's families.
    static void install(const QStringList& families);
    // The complaint about a widget whose font asks for an empty family or resolves to another
    // family, naming the widget and its parents; empty when it draws in one of the installed ones.
    static QString complaint(const QWidget* widget);
    // The test main's exit code: a complaint raised outside any test function (none can fail
    // there) also makes the run fail.
    static int exitCode(int testResult);

    // While one lives, complaints are collected here instead of failing the running test: for
    // the check's own tests.
    class Capture
    {
    public:
        Capture();
        ~Capture();
        QStringList complaints;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FontCheck(const QStringList& families);
    void report(const QString& complaint);

    QStringList m_families;
    int m_outsideTests = 0;
};
