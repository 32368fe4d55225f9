#!/usr/bin/env bash
# Regenerates the spoken Russian prompts resources/NN.mp3 with espeak-ng and lame.
# The MP3s are committed, so building the program needs neither tool; rerun this
# only after changing a text below. Same input and tool versions give the same bytes.
set -euo pipefail

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
out="$here/../resources"

# Number -> what is said. Some words carry "ё" only to put the stress where it
# belongs; the voice otherwise says "загрУжен".
prompts=(
  "01|Ключевой файл загружён!"
  "02|Сначала загрузите ключевой файл."
  "04|Лог-файл не содержит информации об этом файле!"
  "05|Файл зашифрован"
  "06|Файл успешно дешифрован"
  "07|Добро пожаловать в Орло Бримволт!"
  "09|Информация о программе."
  "10|Ключевой файл уже загружён!"
  "11|Введите парольную фразу."
  "12|Ошибка чтения или дешифровки ключевого файла!"
  "13|Ошибка записи ключевого файла!"
  "14|Ключевой файл успешно создан!"
  "15|Выберите параметры ключевого файла."
  "16|Выберите файл для шифровки."
  "17|Выберите файл для дешифровки."
  "18|Укажите, куда сохранить файл."
  "19|Ошибка шифровки файла!"
  "20|Ошибка дешифровки файла!"
)

for tool in espeak-ng lame; do
  command -v "$tool" >/dev/null || { echo "make_prompts: $tool is not installed" >&2; exit 1; }
done

# The texts are UTF-8 whatever the caller's locale.
export LC_ALL=C.UTF-8

mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for row in "${prompts[@]}"; do
  num=${row%%|*}
  text=${row#*|}
  # Mono at 48 kbit/s keeps each prompt a few KB; no ID3 tag, nothing that
  # depends on the time or the machine ends up in the file.
  espeak-ng -v ru -s 160 --stdout -- "$text" \
    | lame --quiet -m m -b 48 - "$tmp/$num.mp3"
  mv -f "$tmp/$num.mp3" "$out/$num.mp3"
  echo "$num.mp3  $text"
done
