import { mountPage } from "../mount";
import "./contentScreens";
import { MainPage } from "./MainPage";
import "./publishScreens";
import "./settingsScreens";

mountPage(MainPage);
