#pragma once

class QApplication;

// German locale and Qt's German texts for standard buttons and dialogs.
void useGermanUi(QApplication& app);
