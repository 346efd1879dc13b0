// Every program of the catalogue, uploaded as it is stored, is accepted by the
// emulated pedal, which then reports the catalogue id and version it carries.
#include "platform/Resources.h"
#include "tools/pedal-emulator/PedalModel.h"

#include <QTest>

class TestCataloguePedal : public QObject {
    Q_OBJECT

private slots:
    void everyProgramIsAcceptedUnderItsId()
    {
        const QStringList lines = QString::fromLatin1(Resources::Load("effect_list")).split("\r\n");
        QCOMPARE(lines.size(), 64);
        for (int id = 1; id < lines.size(); ++id) {
            QString name = lines[id].section(':', 1);
            name.replace(' ', '_').replace('-', '_').replace('+', "plus").replace('X', "mult");
            const QByteArray hex = Resources::Load(name).trimmed();
            const QByteArray program = QByteArray::fromHex(hex);
            QVERIFY2(program.size() * 2 == hex.size(), qPrintable(name));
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
