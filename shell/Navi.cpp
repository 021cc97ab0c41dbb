#include "shell/Navi.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "base/PortalUrl.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "views/AbstractViewDelegate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The wide bar's usual width once grown.
constexpr int kWideWidth = 200;

struct Entry
{
    int id;
    const char* text;
    const char* icon;
};
struct SlotDef
{
    int mainId;
    const char* text;
    const char* icon;
    QVector<Entry> subs;
};

// The height an entry takes in the bar's column.
int rowHeight(const QWidget* entry)
{
    return qMax(entry->sizeHint().height(), entry->minimumHeight());
}

// The edition's name stays as it is; every other text is translated.
const char* const kEdition = "Halvana";
const char* const kHome = ":/Images/icons/Dark-home-Unselect.png";

const SlotDef& slotDef(int slot)
{
    static const SlotDef defs[Navi::kSlots] = {
        {0,
         QT_TRANSLATE_NOOP("Navi", "Sender"),
         ":/Images/icons/Dark-Sender-Unselect-512px.png",
         {{39, kEdition, kHome},
          {1, QT_TRANSLATE_NOOP("Navi", "Favoriten"), ":/Images/icons/Dark-Favoriten-Unselect-512px.png"},
          {3, QT_TRANSLATE_NOOP("Navi", "Zuletzt gehoert"), ":/Images/icons/Dark-zuletzt-gehoert-Unselect-512px.png"}}},
        {18,
         QT_TRANSLATE_NOOP("Navi", "Sendungen"),
         ":/Images/icons/Dark-on-air-Unselect-512px.png",
         {{40, kEdition, kHome},
          {19, QT_TRANSLATE_NOOP("Navi", "Mein Programm"), ":/Images/icons/Dark-on-air-Mein-Prog-Unselect-512px.png"},
          {21, QT_TRANSLATE_NOOP("Navi", "Wunschlisten"), ":/Images/icons/Dark-Wunschliste-Unselect-512px.png"},
          {23, QT_TRANSLATE_NOOP("Navi", "Suche"), ":/Images/icons/Dark-Suche-Unselect-512px.png"}}},
        {11,
         QT_TRANSLATE_NOOP("Navi", "Aufnahmen"),
         ":/Images/icons/Dark-Aufnahmen-Unselect-512px.png",
         {{12, QT_TRANSLATE_NOOP("Navi", "Meine Aufnahmen"), ":/Images/icons/Dark-Meine-Aufnahmen-Unselect-512px.png"},
          {13, QT_TRANSLATE_NOOP("Navi", "geplante Aufnahmen"),
           ":/Images/icons/Dark-geplante-Aufnahmen-Unselect-512px.png"}}},
        {15, nullptr, nullptr, {}},
        {7,
         QT_TRANSLATE_NOOP("Navi", "Podcasts"),
         ":/Images/icons/Dark-Podcast-Unselect-512px.png",
         {{41, kEdition, kHome},
          {9, QT_TRANSLATE_NOOP("Navi", "Meine Podcasts"), ":/Images/icons/Dark-Meine-Podcast-Unselect-512px.png"}}},
    };
    return defs[slot];
}

QString entryText(const char* text)
{
    if (qstrcmp(text, kEdition) == 0)
        return QString::fromLatin1(kEdition);
    return QCoreApplication::translate("Navi", text);
}
}

Navi::Navi(QWidget* parent, bool big, Navi* narrow)
    : QWidget(parent)
    , m_isBig(big)
    , m_narrow(narrow)
    , m_backgroundBrush(background)
{
    setObjectName(big ? QStringLiteral("bigNavi") : QStringLiteral("navi"));
    setAccessibleName(tr("Navigation"));

    for (int slot = 0; slot < kSlots; ++slot) {
        const SlotDef& def = slotDef(slot);
        if (def.text)
            m_mainItems[slot] = makeEntry(def.mainId, entryText(def.text), QString::fromLatin1(def.icon), true);
        for (const Entry& e : def.subs)
            m_subItems[slot] << makeEntry(e.id, entryText(e.text), QString::fromLatin1(e.icon), false);
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        auto* container = new QWidget(this);
        auto* box = new QVBoxLayout(container);
        box->setContentsMargins(0, 0, 0, PlayerMainBase::scaleToSystem(4));
        box->setSpacing(0);
        for (Label* sub : m_subItems[slot])
            box->addWidget(sub);
        m_subContainers[slot] = container;
        container->hide();
    }

    // The first main click always unfolds, so the current id stays unset until then.
    const int restoredSlot = getIndexFromMainMenuItemId(settingsBase::getMainMenuItem());
    for (int i = 0; i < kSlots; ++i)
        m_currentSubIds[i] = settingsBase::getSubMenuItem(i);
    // A page chosen before the restore (a command at start) stands.
    if (!m_isBig && m_mainItems[restoredSlot])
        QTimer::singleShot(50, m_mainItems[restoredSlot], [this, restoredSlot] {
            if (m_mainClicks == 0)
                m_mainItems[restoredSlot]->emulateClick();
        });

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(5);
    for (Label* main : m_mainItems)
        if (main)
            m_layout->addWidget(main);
    addSubWidgets(0);
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    m_layout->addStretch();

    m_helpItem = makeEntry(0, tr("Hilfe"), QStringLiteral(":/Images/icons/Dark-help-Unselect.png"), true);
    m_settingsItem =
        makeEntry(0, tr("Einstellungen"), QStringLiteral(":/Images/icons/Dark-Settings-Unselect-512px.png"), true);
    for (Label* extra : {m_helpItem, m_settingsItem}) {
        disconnect(extra, &Label::clicked, this, &Navi::onMainItemClicked);
        m_layout->addWidget(extra);
    }
    connect(m_helpItem, &Label::clicked, this,
            [this] { LinkOpener::openUrlFor(this, QUrl(PortalUrl::kickMeTo(QStringLiteral("zurovo4help")))); });
    connect(m_settingsItem, &Label::clicked, this, &Navi::settingsRequested);
    setMinimumHeight(heightWithTallestSlot());
}

int Navi::heightWithTallestSlot()
{
    // Whichever slot is open (and while one folds as the next unfolds), the bar asks for the same
    // height: the window's minimum does not jump with the page.
    ensurePolished();
    int need = 0;
    int rows = 0;
    for (Label* entry :
         {m_mainItems[0], m_mainItems[1], m_mainItems[2], m_mainItems[3], m_mainItems[4], m_helpItem, m_settingsItem})
        if (entry) {
            need += rowHeight(entry);
            ++rows;
        }
    int tallest = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        m_subContainerHeights[slot] = m_subContainers[slot]->layout()->sizeHint().height();
        tallest = qMax(tallest, m_subContainerHeights[slot]);
    }
    return need + tallest + m_layout->spacing() * rows;
}

Navi::~Navi()
{
    if (!m_isBig)
        settingsBase::saveCurrentMenu();
    if (m_bigNavi)
        delete m_bigNavi.data();
}

Label* Navi::makeEntry(int id, const QString& text, const QString& icon, bool main)
{
    auto* label = new Label(this);
    label->itemId = id;
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    label->setIconShrink(2);
    label->defineColors(schriftUnselect, schriftSelect);
    const int p = PlayerMainBase::scaleToSystem(main ? 5 : 3);
    label->setStyleSheet(QStringLiteral("padding: %1px 0px %1px 0px;").arg(p));
    QFont font(boldFont);
    font.setPixelSize(PlayerMainBase::scaleToSystem(main ? 18 : 15));
    label->setFont(font);
    if (main)
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->setText(text, icon, true, PlayerMainBase::scaleToSystem(main ? 5 : 12));
    if (!m_isBig) {
        // Icons only, but rows as high as the texts need: a wide bar takes its row heights from
        // here, and an empty line is lower than a line of text.
        label->ensurePolished();
        label->setMinimumHeight(label->sizeHint().height());
        label->updateText(QString());
    }
    label->setAccessibleName(text);
    if (m_isBig && m_narrow) {
        // The wide bar's rows line up with the narrow bar's.
        const int slot = getIndexFromMainMenuItemId(qMax(0, m_narrow->m_currentMainId));
        const Label* ref = main ? m_narrow->m_mainItems[slot]
                                : (m_narrow->m_subItems[slot].isEmpty() ? nullptr : m_narrow->m_subItems[slot].first());
        if (ref)
            // The height it takes when laid out whole: its current one may be mid-unfold.
            label->setMaximumHeight(rowHeight(ref));
    }
    if (main)
        connect(label, &Label::clicked, this, &Navi::onMainItemClicked);
    else
        connect(label, &Label::clicked, this, &Navi::onSubItemClicked);
    return label;
}

int Navi::grownWidth() const
{
    // At least the usual width; wider where an entry's text and icon need more (a longer
    // translation, a wider font, a large zoom), so that no text is cut or lies under its icon.
    // The centred text then keeps half an "x" of room on either side, off the icon.
    int width = PlayerMainBase::scaleToSystem(kWideWidth);
    for (Label* entry : findChildren<Label*>()) {
        if (entry->text().isEmpty())
            continue;
        entry->ensurePolished();
        const int gap = entry->fontMetrics().horizontalAdvance(QLatin1Char('x'));
        width = qMax(width, entry->minimumSizeHint().width() + gap);
    }
    return width;
}

int Navi::getIndexFromMainMenuItemId(int mainId)
{
    switch (mainId) {
    case 7:
        return 4;
    case 11:
        return 2;
    case 15:
        return 3;
    case 18:
        return 1;
    default:
        return 0;
    }
}

int Navi::slotOf(const Label* label) const
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (m_mainItems[slot] == label || m_subItems[slot].contains(const_cast<Label*>(label)))
            return slot;
    return -1;
}

void Navi::setCurrentNavItem(int mainId, int subId)
{
    const int slot = getIndexFromMainMenuItemId(mainId);
    m_currentSubIds[slot] = subId;
    if (!m_isBig && m_mainItems[slot])
        m_mainItems[slot]->emulateClick();
}

QString Navi::getCurrentItemText() const
{
    const int slot = getIndexFromMainMenuItemId(m_currentMainId);
    for (Label* sub : m_subItems[slot])
        if (sub->itemId == m_currentSubIds[slot])
            return sub->accessibleName();
    return QString();
}

QString Navi::getCurrentMainText() const
{
    const Label* main = m_mainItems[getIndexFromMainMenuItemId(m_currentMainId)];
    return main ? main->accessibleName() : QString();
}

void Navi::setCurrent(int mainId, const int* subIds)
{
    for (int slot = 0; slot < kSlots; ++slot) {
        for (Label* sub : m_subItems[slot])
            sub->setChecked(sub->itemId == subIds[slot]);
        m_currentSubIds[slot] = subIds[slot];
    }
    // The replay of the selection happens at once: a click that came before a deferred replay was
    // taken for it (not forwarded), and the replay then reopened the old page.
    for (Label* main : m_mainItems)
        if (main && main->itemId == mainId)
            main->emulateClick();
}

void Navi::onMainItemClicked()
{
    auto* label = qobject_cast<Label*>(sender());
    if (!label)
        return;
    if (m_isBig) {
        rebuildBackgroundLater();
        if (!m_firstMainClick)
            emit MainItemClicked(label);
    }
    if (label->itemId != m_currentMainId) {
        removeSubWidgets();
        m_currentMainId = label->itemId;
        settingsBase::setMainMenuItem(m_currentMainId);
        addSubWidgets(m_currentMainId);
    }
    for (Label* main : m_mainItems)
        if (main)
            main->setChecked(false);
    label->setChecked(true);

    const int slot = getIndexFromMainMenuItemId(m_currentMainId);
    const bool replay = m_isBig && m_firstMainClick;
    m_firstMainClick = false;
    const int click = ++m_mainClicks;
    for (Label* sub : m_subItems[slot])
        if (sub->itemId == m_currentSubIds[slot]) {
            // The wide bar's replay of its sub entry, too, at once (see setCurrent).
            if (replay)
                sub->emulateClick();
            else
                // Another main entry clicked meanwhile has its own page: this one would replace it.
                QTimer::singleShot(50, sub, [this, sub, click] {
                    if (click == m_mainClicks)
                        sub->emulateClick();
                });
        }
}

void Navi::onSubItemClicked()
{
    auto* label = qobject_cast<Label*>(sender());
    if (!label)
        return;
    if (m_isBig) {
        rebuildBackgroundLater();
        if (!m_firstSubClick)
            emit MainItemClicked(label);
        m_firstSubClick = false;
    }
    const int slot = getIndexFromMainMenuItemId(m_currentMainId);
    for (Label* sub : m_subItems[slot])
        sub->setChecked(false);
    m_currentSubIds[slot] = label->itemId;
    label->setChecked(true);
    settingsBase::setSubMenuItem(slot, label->itemId);
    emit itemChanged(label->itemId);
}

void Navi::addSubWidgets(int mainId)
{
    const int slot = getIndexFromMainMenuItemId(mainId);
    QWidget* container = m_subContainers[slot];
    if (!m_mainItems[slot])
        return;
    m_layout->insertWidget(m_layout->indexOf(m_mainItems[slot]) + 1, container);
    container->show();
    for (Label* sub : m_subItems[slot])
        sub->show();
    m_subContainerHeights[slot] = container->layout()->sizeHint().height();
    auto* anim = new QPropertyAnimation(container, "maximumHeight", this);
    anim->setDuration(m_firstMainClick ? 0 : 150);
    anim->setStartValue(0);
    anim->setEndValue(m_subContainerHeights[slot]);
    // Unfolded, the container takes the height its entries need: every sub entry has its own row.
    connect(anim, &QPropertyAnimation::finished, container, [this, container] {
        if (container == m_subContainers[getIndexFromMainMenuItemId(m_currentMainId < 0 ? 0 : m_currentMainId)])
            container->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navi::removeSubWidgets()
{
    const int slot = getIndexFromMainMenuItemId(m_currentMainId < 0 ? 0 : m_currentMainId);
    QWidget* container = m_subContainers[slot];
    const int h = container->height();
    if (m_firstMainClick) {
        onRemoveAfterAnim(container, h);
        return;
    }
    auto* anim = new QPropertyAnimation(container, "maximumHeight", this);
    anim->setDuration(75);
    anim->setStartValue(h);
    anim->setEndValue(0);
    connect(anim, &QPropertyAnimation::finished, this, [this, container, h] {
        // Folded and unfolded again before the fold ended: it stays.
        if (container == m_subContainers[getIndexFromMainMenuItemId(m_currentMainId)])
            return;
        onRemoveAfterAnim(container, h);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navi::onRemoveAfterAnim(QWidget* wid, int height)
{
    m_layout->removeWidget(wid);
    wid->hide();
    wid->setMaximumHeight(QWIDGETSIZE_MAX);
    wid->setGeometry(0, 0, wid->width(), height);
}

void Navi::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    QTimer::singleShot(80, this, &Navi::delayedEnter);
}

void Navi::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    if (!m_isBig)
        return;
    auto* anim = new QPropertyAnimation(this, "size", this);
    anim->setDuration(150);
    anim->setStartValue(size());
    anim->setEndValue(QSize(50, height()));
    connect(anim, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navi::delayedEnter()
{
    if (!m_hovered || m_isBig || m_bigNavi || !isVisible())
        return;
    QWidget* host = window();
    m_bigNavi = new Navi(host, true, this);
    m_bigNavi->setCurrent(m_currentMainId, m_currentSubIds);
    connect(m_bigNavi, &QObject::destroyed, this, &Navi::onBigNavClosed);
    connect(m_bigNavi, &Navi::MainItemClicked, this, &Navi::onBigNavItemClicked);
    // The wide bar covers this one while the mouse rests on it: its settings entry is the one clicked.
    connect(m_bigNavi, &Navi::settingsRequested, this, &Navi::settingsRequested);
    m_bigNavi->move(mapTo(host, QPoint(0, 0)));
    m_bigNavi->resize(size());
    m_bigNavi->show();
    m_bigNavi->raise();
    hide();
    const int grown = m_bigNavi->grownWidth();
    m_bigNavi->buildBackgroud(QSize(grown, height()));
    auto* anim = new QPropertyAnimation(m_bigNavi, "size", m_bigNavi);
    anim->setDuration(150);
    anim->setStartValue(QSize(m_bigNavi->width(), height()));
    anim->setEndValue(QSize(grown, height()));
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navi::onBigNavClosed()
{
    m_bigNavi = nullptr;
    show();
}

void Navi::onBigNavItemClicked(Label* label)
{
    if (!label)
        return;
    const int id = label->itemId;
    for (int slot = 0; slot < kSlots; ++slot) {
        for (Label* sub : m_subItems[slot])
            if (sub->itemId == id) {
                QTimer::singleShot(50, sub, &Label::emulateClick);
                return;
            }
        if (m_mainItems[slot] && m_mainItems[slot]->itemId == id) {
            QTimer::singleShot(50, m_mainItems[slot], &Label::emulateClick);
            return;
        }
    }
}

// Once the page behind has changed. At the grown width, not the current one: the bar may still be
// growing then (a click right after it opened, on a loaded machine), and a copy of that width
// would leave the rest of the bar without its background.
void Navi::rebuildBackgroundLater()
{
    QTimer::singleShot(200, this, [this] { buildBackgroud(QSize(grownWidth(), height())); });
}

void Navi::buildBackgroud(QSize size)
{
    QPixmap shot(size);
    shot.fill(Qt::transparent);
    if (QWidget* host = window(); host && host != this) {
        // The wide bar must not paint itself into the copy of what lies behind it.
        const bool updates = updatesEnabled();
        setUpdatesEnabled(false);
        host->render(&shot, QPoint(), QRegion(QRect(mapTo(host, QPoint(0, 0)), size)),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
        setUpdatesEnabled(updates);
    }
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(7.0);
    m_backgroundPixmap = AbstractViewDelegate::applyEffectToImage(&shot, blur, 0, nullptr);
    QTimer::singleShot(50, this, qOverload<>(&QWidget::update));
}

void Navi::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    if (m_isBig && !m_backgroundPixmap.isNull())
        painter.drawPixmap(0, 0, m_backgroundPixmap);
    painter.fillRect(rect(), m_backgroundBrush);
}
