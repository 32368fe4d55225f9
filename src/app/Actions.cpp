#include "app/AppState.hpp"
#include "app/Prompts.hpp"
#include "app/Unit1.hpp"

void TForm1::BitBtn1Click(QObject*) {}

void TForm1::BitBtn3Click(QObject*) {}

void TForm1::BitBtn4Click(QObject*) {}
