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

signals:
    void closePopUps();

private:
    PopupRegistry() = default;
    QList<QPointer<QWidget>> m_popups;
};
