#include "app/TAnswerOutput.h"
#include "app/TAppRunner.h"
#include "core/base/TorvikVersion.h"

#include <cstring>

namespace {

const char *const Help =
    R"(Использование: TorvikPrepare [ТАБЛИЦА.csv] [-fo=ТАБЛИЦА.csv] [-fs=СПИСОК.txt] [-ds]

Открывает окно "Подготовка данных для УОО Торвик" и выполняет заданные шаги, всегда в порядке
"открыть, сохранить, записать"; окно после этого остаётся открытым.
  ТАБЛИЦА.csv         открыть таблицу CSV или книгу .xlsx, .ods (аргумент не со знака "-" - имя
                      файла целиком)
  -fo=ФАЙЛ            открыть таблицу CSV или книгу (имя - до следующего знака "=")
  -fs=ФАЙЛ            сохранить текстовый список ключей (если открыта таблица со строками)
  -ds                 записать набор ключей в устройство без вопроса о подтверждении
  --help              показать эту справку и выйти
  --version           показать версию и выйти
Подробнее: man TorvikPrepare; для сценариев - torvik-keys --help.
)";

const char *const Version = "TorvikPrepare " TORVIK_VERSION "\n";

// The text of the first --help or --version among the arguments, or null when the window is to start.
const char *Answer(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0)
            return Help;
        if (std::strcmp(argv[i], "--version") == 0)
            return Version;
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered before the application object exists: they need no display.
    if (const char *answer = Answer(argc, argv))
        return TAnswerOutput::Show(answer) ? 0 : 1;
    return RunApp(argc, argv);
}
