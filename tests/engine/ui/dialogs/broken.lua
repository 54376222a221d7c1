-- A dialog file that does not compile: its second line has a doubled '='.
MakeDialog{ name = = "broken" }
