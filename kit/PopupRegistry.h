#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Every open popup registers here, so one call closes them all (the main window's
// doClosePopUps) without the popups knowing the main window.
class PopupRegistry : public QObject
{
    Q_OBJECT
public:
    static PopupRegistry* instance();

    void add(QWidget* popup);
    void remove(QWidget* popup);
    // The registered popups that still exist, oldest first.
    QList<QWidget*> popups() const;

public slots:
    // Every popup closes with its own animation.
    void closeAll();
    // The zoom changed: every open popup follows it (popupWnd::followZoom) once the restyling
    // of this turn of the event loop is done, however many parts announce the change.
    void followZoom();

signals:
    void closePopUps();
    void zoomChanged();

private:
    PopupRegistry() = default;
    QList<QPointer<QWidget>> m_popups;
    bool m_followPending = false;
};
