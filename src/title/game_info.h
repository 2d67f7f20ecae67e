// This title's GameInfo record and the callbacks the runtime calls through it.
#pragma once
#include <cstdint>

struct GameInfo;
struct StateStream;

extern const GameInfo kGameInfo;

void GameRunOneFrame(void);
void GameDrawPpuFrame(void);
void GameStateSaveExtra(StateStream *st);
void GameStateLoadExtra(StateStream *st, uint32_t version);
void GameStateLoaded(uint32_t version);
void GameSessionReset(void);

// Installs this title's hooks and game record into the runtime (the debug
// hooks and kGameInfo); the programs that run the title call it at start-up.
void title_install_runtime_hooks(void);
