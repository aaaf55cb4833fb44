// Display names of game enumerations, in the client's code page. The texts
// are converted at the first call of each lookup and kept for the process.
#pragma once

// "武圣", "天师", "幽冥", "剑仙" for 0 to 3; the empty text otherwise.
const char* getProfessionName(int profession);
// "未知" for 0, "幽州", "雷州", "云州" for 1 to 3, "未知" otherwise.
const char* getNationName(int nation);

// Forgets the converted texts (an unload of the library).
void forgetEnumTexts() noexcept;
