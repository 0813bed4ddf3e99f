#pragma once
// What an edit of a plot editor tab reports to the editor: nothing (the edit did not apply), a
// plain change (undo step and preview) or a structural one (the layers are derived again and the
// tabs rebuilt).
namespace tvx::ped {

enum class TabChange { none, plain, structural };

}  // namespace tvx::ped
