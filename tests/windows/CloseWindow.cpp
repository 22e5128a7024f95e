// Closes a program's window the way its close button does: posts WM_CLOSE to the one top-level
// window with the given title, and to nothing else. Wine's taskkill posts WM_CLOSE to every
// top-level window of the process, the framework's hidden message window included; that window
// then destroys itself, and a quit request posted after it is lost.
// Usage: VarnotteCloseWindow.exe <title>. Exit status 0 when the message was posted.
#include <windows.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: VarnotteCloseWindow.exe <window title>\n");
        return 2;
    }

    auto* window = FindWindowA (nullptr, argv[1]);

    if (window == nullptr)
    {
        std::fprintf (stderr, "no top-level window titled \"%s\"\n", argv[1]);
        return 1;
    }

    return PostMessageA (window, WM_CLOSE, 0, 0) ? 0 : 1;
}
