#include "kit/ShadowEffect.h"
#include "support/TestMain.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

#include <functional>

namespace {
// A label on a plain background, as the player bar's lines sit over the spectrum.
struct Scene
{
    QWidget host;
    QLabel* label;
    explicit Scene(QGraphicsEffect* effect)
    {
        host.resize(240, 60);
        host.setAutoFillBackground(true);
        QPalette pal = host.palette();
        pal.setColor(QPalette::Window, QColor(QStringLiteral("#dedece")));
        host.setPalette(pal);
        label = new QLabel(QStringLiteral("Halvana Radio"), &host);
        label->setGeometry(20, 10, 180, 30);
        QFont f = label->font();
        f.setPixelSize(20);
        label->setFont(f);
        label->setGraphicsEffect(effect);
    }
};

QGraphicsDropShadowEffect* qtShadow()
{
    auto* e = new QGraphicsDropShadowEffect;
    e->setOffset(2.0, 2.0);
    e->setBlurRadius(9.0);
    return e;
}
}

class tst_shadowEffect : public QObject
{
    Q_OBJECT

private slots:
    void looksLikeQtsDropShadow()
    {
        Scene ours(new ShadowEffect);
        Scene qts(qtShadow());
        const QImage a = ours.host.grab().toImage();
        const QImage b = qts.host.grab().toImage();
        QCOMPARE(a.size(), b.size());
        QVERIFY(a == b);
        // And there is a shadow: below the text the background is darker than far away.
        Scene plain(nullptr);
        QVERIFY(plain.host.grab().toImage() != a);
    }

    void blursOnlyWhenTheContentChanges()
    {
        auto* effect = new ShadowEffect;
        Scene scene(effect);
        scene.host.grab();
        QCOMPARE(effect->blurCount(), 1);
        for (int i = 0; i < 5; ++i)
            scene.host.grab(); // the spectrum below repainting, say
        QCOMPARE(effect->blurCount(), 1);
        scene.label->setText(QStringLiteral("Ein anderer Titel"));
        scene.host.grab();
        QCOMPARE(effect->blurCount(), 2);
    }

    // Made for a shown label, the effect keeps the rendered label while only what lies below
    // repaints, and renders again after any change of the label, also one made while hidden.
    void rendersTheLabelOnlyWhenItChanged()
    {
        Scene scene(nullptr);
        auto* effect = new ShadowEffect(scene.label);
        scene.label->setGraphicsEffect(effect);
        scene.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scene.host));
        scene.host.repaint();
        const int renders = effect->renderCount();
        QVERIFY(renders >= 1);
        for (int i = 0; i < 5; ++i)
            scene.host.repaint(0, 0, 240, 60); // the spectrum below repainting, say
        QCOMPARE(effect->renderCount(), renders);

        // Each change shows: the picture is that of a new label with the same changes.
        QList<std::function<void(QLabel*)>> made;
        auto expectLike = [&](const std::function<void(QLabel*)>& change) {
            change(scene.label);
            scene.host.repaint();
            made << change;
            Scene fresh(new ShadowEffect);
            for (const auto& c : made)
                c(fresh.label);
            return scene.host.grab().toImage() == fresh.host.grab().toImage();
        };
        QVERIFY(expectLike([](QLabel* l) { l->setText(QStringLiteral("Ein anderer Titel")); }));
        QVERIFY(effect->renderCount() > renders);
        QVERIFY(expectLike([](QLabel* l) { l->setAlignment(Qt::AlignRight); }));
        QVERIFY(expectLike([](QLabel* l) {
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, Qt::red);
            l->setPalette(pal);
        }));
        QVERIFY(expectLike([&](QLabel* l) {
            if (l == scene.label) {
                scene.host.hide();
                l->setText(QStringLiteral("Verdeckt geändert"));
                scene.host.show();
            } else {
                l->setText(QStringLiteral("Verdeckt geändert"));
            }
        }));
    }
};

HALVANA_TEST_MAIN_GUI(tst_shadowEffect)
#include "tst_shadowEffect.moc"
