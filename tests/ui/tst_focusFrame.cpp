#include "base/Globals.h"
#include "data/settingsBase.h"
#include "kit/FocusColours.h"
#include "kit/FocusFrame.h"
#include "kit/MyStyle.h"
#include "kit/customButton.h"
#include "kit/kvSlider.h"
#include "kit/volumeSlider.h"
#include "support/Screenshot.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QPushButton>

namespace {
QImage filled(const QColor& colour)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}
}

// A control with the keyboard's focus looks focused: the bar's image buttons and its sliders
// draw a ring along their edge that stands out from what was there. A focus the pointer took by a
// click draws nothing until a key is pressed there, and the frame goes with the focus.
class tst_focusFrame : public QObject
{
    Q_OBJECT

    QWidget window;
    QPushButton* other = nullptr;

    QWidget* make(const QString& kind)
    {
        if (kind == "button") {
            auto* button = new customButton(&window);
            button->setGeometry(60, 10, 25, 25);
            button->setImages(filled(QColor("#DAB565")), filled(QColor("#DAB565")));
            button->setSymbolNormal(filled(Qt::white));
            button->setSymbolHover(filled(Qt::black));
            return button;
        }
        if (kind == "time slider") {
            auto* slider = new kvSlider(&window);
            MyStyle::install(slider);
            slider->setRange(0, 100);
            slider->setValue(40);
            slider->setGeometry(60, 50, 200, 24);
            return slider;
        }
        auto* slider = new volumeSlider(&window);
        slider->setGeometry(280, 10, 20, 120);
        slider->setRange(0, 100);
        slider->setValue(60);
        return slider;
    }

private slots:
    // Zoom 100 at the stated DPI: sizes as written; the dark theme's colours.
    void initTestCase()
    {
        TestDatabase::fresh();
        settingsBase::setZoomFactor(100);
        settingsBase::setTheme(QStringLiteral("Dark"));
        other = new QPushButton(QStringLiteral("Weiter"), &window);
        other->setGeometry(0, 0, 56, 30);
        other->resize(other->sizeHint().expandedTo(other->size()));
        window.resize(320, 140);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCursor::setPos(-500, -500);
    }

    void focusLook_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("key"); // a key pressed on the control once it has the focus
        QTest::addColumn<bool>("drawn");
        for (const char* kind : {"button", "time slider", "volume slider"}) {
            QTest::addRow("%s, Tab", kind) << kind << int(Qt::TabFocusReason) << false << true;
            QTest::addRow("%s, Shift+Tab", kind) << kind << int(Qt::BacktabFocusReason) << false << true;
            QTest::addRow("%s, given back by a popup", kind) << kind << int(Qt::PopupFocusReason) << false << true;
            QTest::addRow("%s, click", kind) << kind << int(Qt::MouseFocusReason) << false << false;
            QTest::addRow("%s, click, then a key", kind) << kind << int(Qt::MouseFocusReason) << true << true;
        }
    }

    void focusLook()
    {
        QFETCH(QString, kind);
        QFETCH(int, reason);
        QFETCH(bool, key);
        QFETCH(bool, drawn);
        QPointer<QWidget> control = make(kind);
        control->show();
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        const QImage unfocused = control->grab().toImage();

        control->setFocus(Qt::FocusReason(reason));
        QTRY_VERIFY(control->hasFocus());
        if (key)
            QTest::keyClick(control, Qt::Key_Shift);
        const QImage focused = control->grab().toImage();
        if (drawn) {
            QVERIFY2(focused != unfocused, "a focused control looks as an unfocused one");
            // The ring runs along the edge and stands out 3:1 from what was there (over the
            // theme's face where the control itself draws nothing).
            const int w = focused.width();
            const int h = focused.height();
            for (const QPoint& at : {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)}) {
                const QColor was = FocusColours::over(unfocused.pixelColor(at), FocusFrame::themeFace());
                const QColor is = FocusColours::over(focused.pixelColor(at), FocusFrame::themeFace());
                QVERIFY2(
                    FocusColours::contrast(was, is) >= 3.0,
                    qPrintable(
                        QStringLiteral("at %1,%2: %3 became %4").arg(at.x()).arg(at.y()).arg(was.name(), is.name())));
            }
            if (QTest::currentDataTag() == QByteArray("button, Tab")) {
                const QString shot = Screenshot::pathFor(QStringLiteral("focused controls"));
                QVERIFY2(window.grab().scaled(window.size() * 3).save(shot, "PNG"), qPrintable(shot));
                qInfo("screenshot: %s", qPrintable(shot));
            }
        } else {
            QCOMPARE(focused, unfocused);
        }

        // The frame goes with the focus.
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!control->hasFocus());
        QCOMPARE(control->grab().toImage(), unfocused);
        delete control;
    }
};

HALVANA_TEST_MAIN_GUI(tst_focusFrame)
#include "tst_focusFrame.moc"
