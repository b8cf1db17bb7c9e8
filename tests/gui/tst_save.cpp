#include "guitest.h"
class TestX : public QObject { Q_OBJECT private slots: void none() {} };
QUORVEL_GUI_TEST_MAIN(TestX)
#include "tst_save.moc"
