import { mountPage } from "../mount";
import { MainPage } from "./MainPage";
import "./settingsScreens";

mountPage(MainPage);
