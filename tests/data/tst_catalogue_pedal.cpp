// Every program of the catalogue, uploaded as it is stored, is accepted by the
// emulated pedal, which then reports the catalogue id and version it carries;
// and the emulator knows each one's parameter addresses as its program gives them.
#include "platform/Resources.h"
#include "tools/pedal-emulator/Catalogue.h"
#include "tools/pedal-emulator/PedalModel.h"

#include <QTest>
#include <QtEndian>

class TestCataloguePedal : public QObject {
    Q_OBJECT

private slots:
    void everyProgramIsKnownAndAcceptedUnderItsId()
    {
        const QStringList lines = QString::fromLatin1(Resources::Load("effect_list")).split("\r\n");
        QCOMPARE(lines.size(), 64);
        const std::map<int, pedal::Addresses> catalogue = pedal::CatalogueAddresses();
        QCOMPARE(catalogue.size(), std::size_t(63));
        for (int id = 1; id < lines.size(); ++id) {
            QString name = lines[id].section(':', 1);
            name.replace(' ', '_').replace('-', '_').replace('+', "plus").replace('X', "mult");
            const QByteArray hex = Resources::Load(name).trimmed();
            const QByteArray program = QByteArray::fromHex(hex);
            QVERIFY2(program.size() * 2 == hex.size(), qPrintable(name));
            QCOMPARE(catalogue.count(id), std::size_t(1));
            for (int i = 0; i < 16; ++i)
                QCOMPARE(catalogue.at(id)[std::size_t(i)], qFromBigEndian<quint16>(program.constData() + 3 + 2 * i));
            pedal::PedalModel m;
            m.receive(reinterpret_cast<const uint8_t*>(program.constData()), std::size_t(program.size()));
            const pedal::Bytes answer = m.take();
            QVERIFY2(QByteArray(reinterpret_cast<const char*>(answer.data()), qsizetype(answer.size())) == "Upload complete",
                     qPrintable(name));
            QCOMPARE(m.app().effectId, id);
        }
    }
};

QTEST_GUILESS_MAIN(TestCataloguePedal)
#include "tst_catalogue_pedal.moc"
