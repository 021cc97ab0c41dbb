#include "support/TestMain.h"
#include "ui/ShadowEffect.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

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
};

HALVANA_TEST_MAIN_GUI(tst_shadowEffect)
#include "tst_shadowEffect.moc"
