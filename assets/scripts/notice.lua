-- A message with one "OK" button, opened with DisplayDialog: gDialogTable.title and
-- gDialogTable.body are string-table labels, gDialogTable.bodyargs (optional) the texts for the
-- body's %1% to %5%, gDialogTable.bodysize (optional) the body's font size for a longer text.
ReadFile("scripts/common.lua")
MakeDialog(PanelDialog{ name = gDialogTable.name, title = gDialogTable.title,
                        body = gDialogTable.body, bodyargs = gDialogTable.bodyargs,
                        bodysize = gDialogTable.bodysize,
                        buttons = { { name = "ok", label = "ok", default = true, cancel = true } } })
