// The text-screen save buffer: the characters of rows 1..23, never their colours.
#include "screen/costs.h"
#include "screen/pc_internal.h"

void save_text_screen() {
    spend_on_service(cost::small_service);
    for (std::size_t cell = 0; cell < pc.saved_text.size(); ++cell) pc.saved_text[cell] = pc.text[cell].character;
}

void restore_text_screen() {
    spend_on_service(cost::small_service);
    for (std::size_t cell = 0; cell < pc.saved_text.size(); ++cell) pc.text[cell].character = pc.saved_text[cell];
    ++pc.picture_serial;
}
