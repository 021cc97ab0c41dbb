#pragma once
// Rows and playback for the player bar's tests: list rows by id and kind, and a local recording
// of a fixture file played through the bar's own audio player.
#include "audio/FrontEndFixture.h"
#include "support/TestEnv.h"

#include "data/kalvoroDataModel.h"

#include <QBuffer>
#include <QImage>
#include <QStandardItemModel>

namespace PlayerBarTest {

// A row of the given item type (1: local recording, 5: subscribed podcast whose logo travels as Base64).
inline QModelIndex addRow(QStandardItemModel* model, const QString& id, int itemType, const QString& logo = QString())
{
    auto* item = new QStandardItem;
    item->setData(id, kalvoroDataModel::IdRole);
    item->setData(logo, kalvoroDataModel::ImageRole);
    item->setData(itemType, 290);
    model->appendRow(item);
    return model->indexFromItem(item);
}

// A one-colour PNG as the Base64 text a subscribed podcast row carries.
inline QString base64Png(const QColor& colour, QSize size = QSize(40, 40))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// A local recording of one fixture file in folder; returns its id.
inline QString recordingOf(const QString& folder, const QString& fixture)
{
    const QString path = folder + QStringLiteral("/") + fixture;
    QFile::copy(TestEnv::fixture(fixture), path);
    const QDateTime start(QDate(2016, 5, 16), QTime(10, 0));
    const QString id = FrontEnd::addRecording("-1", "Sender", "Sendung", start, start.addSecs(60), 2);
    FrontEnd::addFileRow(id, path, 1);
    return id;
}

}
