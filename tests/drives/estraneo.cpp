// A stranger's Qt platform plugin, by its metadata for every platform; loading it leaves the
// mark of segno.cpp.

#include <QObject>
#include <QtPlugin>

class Estraneo : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                          "estraneo.json")
};

#include "estraneo.moc"
