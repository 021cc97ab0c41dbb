#include "audio/cOutputDevice.h"

cOutputDevice::cOutputDevice(QObject* parent) : QObject(parent) {}

cOutputDevice::~cOutputDevice() = default;
