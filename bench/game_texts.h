// The game's three texts and its two asset paths as the game has them: Shift-JIS bytes (from
// `printf 'ＣＬＩＣＫ　ＴＯ　ＳＴＡＲＴ' | iconv -t CP932 | xxd -i`), '\' between folders.
#pragma once

namespace game_texts {

// ＣＬＩＣＫ　ＴＯ　ＳＴＡＲＴ
constexpr char kClickToStart[] =
    "\x82\x62\x82\x6b\x82\x68\x82\x62\x82\x6a\x81\x40\x82\x73\x82\x6e\x81\x40\x82\x72\x82\x73\x82\x60\x82\x71"
    "\x82\x73";
// スタート　　リセット
constexpr char kStartReset[] = "\x83\x58\x83\x5e\x81\x5b\x83\x67\x81\x40\x81\x40\x83\x8a\x83\x5a\x83\x62\x83\x67";
// ＧＡＭＥ　ＯＶＥＲ
constexpr char kGameOver[] = "\x82\x66\x82\x60\x82\x6c\x82\x64\x81\x40\x82\x6e\x82\x75\x82\x64\x82\x71";

// 画像\orukademuTitleBack01.jpg and 音楽\orukademuOP.mp3, relative to the assets folder.
constexpr char kPicturePath[] = "\x89\xe6\x91\x9c\\orukademuTitleBack01.jpg";
constexpr char kMusicPath[] = "\x89\xb9\x8a\x79\\orukademuOP.mp3";
// The same in UTF-8, for the decoders' own tools.
constexpr char kPicturePathUtf8[] = "画像/orukademuTitleBack01.jpg";
constexpr char kMusicPathUtf8[] = "音楽/orukademuOP.mp3";

}  // namespace game_texts
