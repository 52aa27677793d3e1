/*
 * Loads and saves the remembered track path and playlist row in kSettingsFileName, a relative name
 * resolved against the working folder; the close button saves before leaving.
 */
#include "app/player_settings.h"

#include "app/exit_program.h"
#include "app/player_state.h"
#include "app/settings.h"
#include "platform/toolkit.h"

void loadSettings()
{
    readPathAndPosition(kSettingsFileName, player.currentPath, player.savedPosition);
    player.currentIndex = positionTextValue(player.savedPosition);
}

void saveSettings()
{
    writePathAndPosition(kSettingsFileName, player.currentPath, playlistBoxSelectedRow());
}

void OnCloseClick()
{
    saveSettings();
    exitProgram();
}
